// Runs one fuzz target's body over its committed seed corpus and over the
// inputs it once failed on (regressions/<target>/), as an ordinary test:
// every build checks them, the sanitizer build included. The target's own
// checks abort on a fault, which fails the test.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

class TestFuzzReplay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (LLVMFuzzerInitialize) {
            int argc = 0;
            char** argv = nullptr;
            LLVMFuzzerInitialize(&argc, &argv);
        }
    }

    void replay_data()
    {
        QTest::addColumn<QString>("path");
        int count = 0;
        for (const QString& dir : QStringLiteral(TAV_REPLAY_DIRS).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo& fi : files) {
                QTest::addRow("%s/%s", qPrintable(QFileInfo(dir).fileName()), qPrintable(fi.fileName()))
                    << fi.absoluteFilePath();
                ++count;
            }
        }
        if (count == 0)
            QTest::addRow("no inputs") << QString();
    }

    void replay()
    {
        QFETCH(QString, path);
        QVERIFY2(!path.isEmpty(), "no corpus found");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // An exact copy without a terminator after it, as the fuzzer hands
        // inputs over: a read past the end is a read past the block.
        std::unique_ptr<uint8_t[]> input(new uint8_t[size_t(bytes.size()) + (bytes.isEmpty() ? 1 : 0)]);
        std::memcpy(input.get(), bytes.constData(), size_t(bytes.size()));
        // Named before the run: a failing check aborts the process.
        fprintf(stderr, "replaying %s\n", qPrintable(path));
        QCOMPARE(LLVMFuzzerTestOneInput(input.get(), size_t(bytes.size())), 0);
    }
};

QTEST_MAIN(TestFuzzReplay)
#include "tst_fuzz_replay.moc"
