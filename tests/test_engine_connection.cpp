// The engine keeps its last connection between button presses, but never past the file it opened.
#include <QFile>
#include <QtTest>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "support/temp_database.h"

class TestEngineConnection : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { engine::DBEngine::instance().releaseKeptConnection(); }

    void sameFileSameConnection() {
        TempDatabase file;
        auto &dbEngine = engine::DBEngine::instance();
        dbEngine.setLocation(file.pathStd());
        const auto first = dbEngine.openDatabase("bd1");
        QCOMPARE(dbEngine.openDatabase("bd1.mdb").get(), first.get());
    }

    void replacedFileOpensAfresh() {
        TempDatabase file, other;
        auto &dbEngine = engine::DBEngine::instance();
        dbEngine.setLocation(file.pathStd());
        const engine::Database *first = dbEngine.openDatabase("bd1").get();
        other.exec("INSERT INTO clientes(Nombre) VALUES ('Otra base')");
        QVERIFY(QFile::remove(file.path()));
        QVERIFY(QFile::copy(other.path(), file.path()));
        const auto second = dbEngine.openDatabase("bd1");
        QVERIFY(second.get() != first);
        QCOMPARE(file.count("clientes"), std::int64_t(1));
    }

    void deletedFileIsReportedMissing() {
        TempDatabase file;
        auto &dbEngine = engine::DBEngine::instance();
        dbEngine.setLocation(file.pathStd());
        dbEngine.openDatabase("bd1");
        QVERIFY(QFile::remove(file.path()));
        try {
            dbEngine.openDatabase("bd1");
            QFAIL("a deleted file opened");
        } catch (const engine::EngineError &e) {
            QCOMPARE(e.number(), engine::err::kFileNotFound);
        }
    }
};

QTEST_GUILESS_MAIN(TestEngineConnection)
#include "test_engine_connection.moc"
