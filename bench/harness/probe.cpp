/*
 * Reads this process's peak resident memory (the VmHWM field of Linux's /proc/self/status) in
 * kilobytes, returning -1 if the file cannot be opened or the field is absent.
 */
#include "probe.h"

#include <QFile>
#include <QRegularExpression>

namespace bench {

long peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const auto m =
        QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+)")).match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

} // namespace bench
