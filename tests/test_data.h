#pragma once

// Files under tests/data: whole replies and records the tests read as they
// are. The directory comes from the build (VELMORA_TEST_DATA).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace velmora::test {

// The path of `name` under tests/data.
inline QString testDataPath(const QString& name) {
    return QStringLiteral(VELMORA_TEST_DATA "/") + name;
}

// The bytes of `name` under tests/data; a missing file ends the run, as no
// case can mean anything without its fixture.
inline QByteArray testData(const QString& name) {
    QFile file(testDataPath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the test data file %s", qPrintable(file.fileName()));
    return file.readAll();
}

} // namespace velmora::test
