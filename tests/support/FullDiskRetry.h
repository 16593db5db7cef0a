#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace vtltest {

class SmallDisk;

// A settings write started on a full disk, then space given back: meanwhile the file keeps
// its bytes and the refusal is logged under category; the retry then lands landed and
// logs recovered once.
void expectSettingsWriteLandsWhenSpaceIsBack(SmallDisk& disk, const QString& file, const QString& category,
                                             const std::function<void()>& write, const QString& recovered,
                                             const QByteArray& landed);

}  // namespace vtltest
