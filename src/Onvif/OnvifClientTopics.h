#pragma once

#include <QStringList>
#include <QStringView>

// Topic paths of an event-properties answer: the local names of the elements down to
// each element marked topic="true", joined by "/", in document order. A linear scan
// over the text's tags; the answer's XML need not be well formed.
namespace OnvifTopics {

QStringList extractTopicPaths(QStringView text);

}  // namespace OnvifTopics
