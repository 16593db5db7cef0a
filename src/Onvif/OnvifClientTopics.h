#pragma once

#include <QStringList>
#include <QStringView>

// Topic paths of an event-properties answer: the local names of the elements down to
// each element marked topic="true", joined by "/", in document order. A linear scan
// over the text's tags; the answer's XML need not be well formed.
namespace OnvifTopics {

// Elements a camera opens and never closes make each path longer than the one before,
// so the paths' total text would grow with the square of the answer's size: the paths
// end where their joined text would pass this many characters.
constexpr qsizetype kMaxTopicText = 1 << 20;

QStringList extractTopicPaths(QStringView text);

}  // namespace OnvifTopics
