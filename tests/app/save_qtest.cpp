// Save when the document's file changed behind the program's back: the user is asked, and
// only a Yes overwrites (or, for a deleted file, creates it again).
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <cstdio>

#include <sys/stat.h>

#include "app/window_test_support.h"

using namespace tessary;
using namespace tessary::testing;

namespace {

const QByteArray kRom(512, 'x');

enum class Change { None, Replaced, Truncated, Deleted };

bool change(const QString& path, Change what) {
    switch (what) {
        case Change::None: return true;
        case Change::Replaced: {
            // Another program saved its own 2000-byte file under the name.
            const QString other = path + QStringLiteral(".new");
            QFile file(other);
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(2000, 'o')) != 2000) return false;
            file.close();
            return ::rename(other.toLocal8Bit().constData(), path.toLocal8Bit().constData()) == 0;
        }
        case Change::Truncated: return QFile::resize(path, 100);
        case Change::Deleted: return QFile::remove(path);
    }
    return false;
}

// 0 when there is no file.
ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

Q_DECLARE_METATYPE(Change)

class SaveTest : public QObject {
    Q_OBJECT

private slots:
    void saveAsksBeforeOverwritingAChangedFile_data();
    void saveAsksBeforeOverwritingAChangedFile();
    void closeStaysOpenWhenTheOverwriteIsRefused();
};

void SaveTest::saveAsksBeforeOverwritingAChangedFile_data() {
    QTest::addColumn<Change>("what");
    QTest::addColumn<QString>("question");  // empty: none
    QTest::addColumn<bool>("yes");
    const QString changed = QStringLiteral("yesno:game.bin changed on disk since it was opened. Overwrite it?");
    const QString deleted =
        QStringLiteral("yesno:game.bin changed on disk since it was opened: it was deleted. Create it again?");
    QTest::newRow("unchanged") << Change::None << QString() << true;
    QTest::newRow("replaced, No") << Change::Replaced << changed << false;
    QTest::newRow("replaced, Yes") << Change::Replaced << changed << true;
    QTest::newRow("truncated, No") << Change::Truncated << changed << false;
    QTest::newRow("truncated, Yes") << Change::Truncated << changed << true;
    QTest::newRow("deleted, No") << Change::Deleted << deleted << false;
    QTest::newRow("deleted, Yes") << Change::Deleted << deleted << true;
}

void SaveTest::saveAsksBeforeOverwritingAChangedFile() {
    QFETCH(Change, what);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    QTemporaryDir dir;
    const QString rom = writeFile(dir, QStringLiteral("game.bin"), kRom);
    StartedMain started;
    QVERIFY(started.start(rom, QString()));
    started.dialogs.asked.clear();
    frmMain& main = *started.main;
    main.editor().txtHex().setSelStart(0);
    main.editor().txtHex_KeyPress(U'4');
    main.editor().txtHex_KeyPress(U'1');
    QVERIFY(main.editor().document().modified());

    QVERIFY(change(rom, what));
    const QByteArray onDisk = readFile(rom);
    const ino_t inode = inodeOf(rom);
    if (!question.isEmpty()) started.dialogs.questionAnswers.push_back(yes ? Answer::Yes : Answer::No);
    main.cmdSave_Click();

    QCOMPARE(started.dialogs.asked, question.isEmpty() ? QStringList() : QStringList{question});
    QByteArray edited = kRom;
    edited[0] = 'A';
    if (yes) {
        QCOMPARE(readFile(rom), edited);
        QVERIFY(!main.editor().document().modified());
        // Saved into the file found at the path, not into a copy given its name.
        if (what != Change::Deleted) QCOMPARE(inodeOf(rom), inode);
        const ino_t saved = inodeOf(rom);
        // The file just saved is the one the next save compares with: no question.
        main.editor().txtHex_KeyPress(U'4');
        main.editor().txtHex_KeyPress(U'2');
        started.dialogs.asked.clear();
        main.cmdSave_Click();
        QVERIFY(started.dialogs.asked.isEmpty());
        QCOMPARE(readFile(rom).left(2), QByteArray("AB"));
        QCOMPARE(inodeOf(rom), saved);
    } else {
        QCOMPARE(QFileInfo::exists(rom), what != Change::Deleted);
        QCOMPARE(readFile(rom), onDisk);
        QVERIFY(main.editor().document().modified());
        QCOMPARE(main.editor().HexFile()[0], 0x41);
    }
}

// Close's "Save changes?" Yes, then No to overwriting: nothing is lost, the program stays.
void SaveTest::closeStaysOpenWhenTheOverwriteIsRefused() {
    QTemporaryDir dir;
    const QString rom = writeFile(dir, QStringLiteral("game.bin"), kRom);
    StartedMain started;
    QVERIFY(started.start(rom, QString()));
    frmMain& main = *started.main;
    main.editor().txtHex().setSelStart(0);
    main.editor().txtHex_KeyPress(U'4');
    main.editor().txtHex_KeyPress(U'1');
    QVERIFY(change(rom, Change::Replaced));

    started.dialogs.questionAnswers = {Answer::Yes, Answer::No};
    QVERIFY(!main.cmdClose_Click());
    QVERIFY(!main.closed());
    QCOMPARE(readFile(rom), QByteArray(2000, 'o'));
    QVERIFY(main.editor().document().modified());
}

QTEST_MAIN(SaveTest)
#include "save_qtest.moc"
