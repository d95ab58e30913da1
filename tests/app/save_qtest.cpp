// Save when the document's or the table's file changed behind the program's back: the user
// is asked, and only a Yes overwrites (or, for a deleted file, creates it again). Opening a
// file whose last save was interrupted asks whether to put its old bytes back.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_io.h"
#include "support/window_test_support.h"
#include "table_editor/frm_table.h"

using namespace tessary;
using namespace tessary::testing;

namespace {

// Every byte is 'x', so typing the digits 4 and 1 over byte 0 gives a file that differs only in
// its first byte, which becomes 'A' (0x41).
const QByteArray kRom(512, 'x');

// What happens to the file on disk between the open and the save; None leaves it as it was opened.
enum class Change { None, Replaced, Truncated, Deleted };

// Returns false if the change could not be made, so each caller wraps it in QVERIFY. Replaced
// leaves a different file, with its own inode and 2000 bytes, at the path. Truncated cuts the same
// file down to 100 bytes in place. Deleted leaves nothing at the path.
bool change(const QString& path, Change what) {
    switch (what) {
        case Change::None: return true;
        case Change::Replaced: {
            // Another program saved its own 2000-byte file under the name.
            const QString other = path + QStringLiteral(".new");
            QFile file(other);
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(2000, 'o')) != 2000) return false;
            file.close();
            // A rename, not a write into the file, so the name now points at another inode while
            // the program's view of the file it opened no longer matches the path.
            return ::rename(other.toLocal8Bit().constData(), path.toLocal8Bit().constData()) == 0;
        }
        case Change::Truncated: return QFile::resize(path, 100);
        case Change::Deleted: return QFile::remove(path);
    }
    // Reached only for a value outside the enum.
    return false;
}

// 0 when there is no file.
ino_t inodeOf(const QString& path) {
    // Zeroed so a failed stat leaves nothing stale behind; the conditional returns 0 in that case
    // anyway.
    struct stat info {};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : 0;
}

// The real calls until the named file's second write; from there on every call fails, as
// if the program had been killed: what is on disk is what a crash leaves.
class StoppingCalls final : public FileSystemCalls {
public:
    // The name is matched against the end of each opened path after a '/', so a journal beside the
    // file, whose name does not end in the bare name, is never the tracked descriptor.
    explicit StoppingCalls(std::string fileName) : m_fileName(std::move(fileName)) {}
    // Once stopped, no further file can be opened; otherwise the descriptor of the latest open of
    // the named file is remembered for counting its writes.
    int open(const char* path, int flags, mode_t mode) const override {
        if (stopped()) return -1;
        const int fd = real().open(path, flags, mode);
        if (fd >= 0 && std::string(path).ends_with("/" + m_fileName)) m_fileFd = fd;
        return fd;
    }
    ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset) const override {
        // Only writes to the tracked descriptor are counted. The second one sets the stop before
        // it is carried out, so it fails too: exactly one write reaches the named file. Writes to
        // any other descriptor go through until the stop.
        if (fd == m_fileFd && ++m_writes == 2) m_stopped = true;
        return stopped() ? -1 : real().pwrite(fd, bytes, size, offset);
    }
    int close(int fd) const override {
        // The real descriptor is always closed so none stays open in the test process, yet once
        // stopped the close reports failure like every other call.
        real().close(fd);
        return stopped() ? -1 : 0;
    }
    ssize_t read(int fd, void* buffer, std::size_t size) const override {
        return stopped() ? -1 : real().read(fd, buffer, size);
    }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) const override {
        return stopped() ? -1 : real().pread(fd, buffer, size, offset);
    }
    int fsync(int fd) const override { return stopped() ? -1 : real().fsync(fd); }
    int fcntl(int fd, int command, int argument) const override {
        return stopped() ? -1 : real().fcntl(fd, command, argument);
    }
    int fcntlLock(int fd, int command, struct flock* lock) const override {
        return stopped() ? -1 : real().fcntlLock(fd, command, lock);
    }
    int fstat(int fd, struct stat* info) const override { return stopped() ? -1 : real().fstat(fd, info); }
    int stat(const char* path, struct stat* info) const override { return stopped() ? -1 : real().stat(path, info); }
    int lstat(const char* path, struct stat* info) const override { return stopped() ? -1 : real().lstat(path, info); }
    int faccessat(const char* path, int mode) const override { return stopped() ? -1 : real().faccessat(path, mode); }
    char* realpath(const char* path) const override { return stopped() ? nullptr : real().realpath(path); }
    ssize_t readlink(const char* path, char* buffer, std::size_t size) const override {
        return stopped() ? -1 : real().readlink(path, buffer, size);
    }
    int fchmod(int fd, mode_t mode) const override { return stopped() ? -1 : real().fchmod(fd, mode); }
    int fallocate(int fd, int mode, off_t offset, off_t length) const override {
        return stopped() ? -1 : real().fallocate(fd, mode, offset, length);
    }
    int ftruncate(int fd, off_t length) const override { return stopped() ? -1 : real().ftruncate(fd, length); }
    int rename(const char* from, const char* to) const override { return stopped() ? -1 : real().rename(from, to); }
    int renameNoReplace(const char* from, const char* to) const override {
        return stopped() ? -1 : real().renameNoReplace(from, to);
    }
    int unlink(const char* path) const override { return stopped() ? -1 : real().unlink(path); }
    int mkdir(const char* path, mode_t mode) const override { return stopped() ? -1 : real().mkdir(path, mode); }

private:
    // Every override forwards here until the stop.
    static const FileSystemCalls& real() { return realFileSystemCalls(); }
    // Sets errno to EIO on each refused call, so code that reads errno after a failure finds an
    // I/O error rather than a value left from an earlier call.
    bool stopped() const {
        if (m_stopped) errno = EIO;
        return m_stopped;
    }
    std::string m_fileName;
    // Mutable because every override is const, yet the counting and the stop must change state.
    mutable int m_fileFd = -1;
    mutable int m_writes = 0;
    mutable bool m_stopped = false;
};

// What is found at the next open: the file a stopped save left (its first page new, its third
// still old), then changed as the case says.
enum class Journal {
    Interrupted,   // as the save left it
    ReadOnly,      // as the save left it, made read-only since
    Torn,          // a journal cut short (the save stopped while writing it)
    NeverWritten,  // the file holds its old bytes
    Finished,      // the file holds the save's new bytes
    Changed,       // the file holds other bytes
    Unreadable,    // a folder where the journal should be
    Busy,          // another program holds the journal
};

}  // namespace

// Needed so QTest::addColumn and QFETCH can carry these enums through the data rows.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Journal)

class SaveTest : public QObject {
    Q_OBJECT

private slots:
    void saveAsksBeforeOverwritingAChangedFile_data();
    void saveAsksBeforeOverwritingAChangedFile();
    void closeStaysOpenWhenTheOverwriteIsRefused();
    void tableSaveAsksBeforeOverwritingAChangedTable_data();
    void tableSaveAsksBeforeOverwritingAChangedTable();
    void openingAsksAboutAnInterruptedSave_data();
    void openingAsksAboutAnInterruptedSave();
};

// Each row gives the change made after the edit, the exact question expected (its prefix names the
// kind of dialog) and the answer the fake dialogs give.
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

// Edits byte 0, changes the file behind the program's back, saves, then checks what was asked,
// what is on disk and whether the document still counts as modified.
void SaveTest::saveAsksBeforeOverwritingAChangedFile() {
    QFETCH(Change, what);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    QTemporaryDir dir;
    const QString rom = writeFile(dir, QStringLiteral("game.bin"), kRom);
    StartedMain started;
    QVERIFY(started.start(rom, QString()));
    // Drops whatever start-up recorded, so only the save's questions are compared.
    started.dialogs.asked.clear();
    frmMain& main = *started.main;
    // With the caret on byte 0, the two hex digits 4 and 1 write 0x41 there, which the No branch
    // reads back from memory.
    main.editor().txtHex().setSelStart(0);
    main.editor().txtHex_KeyPress(U'4');
    main.editor().txtHex_KeyPress(U'1');
    QVERIFY(main.editor().document().modified());

    QVERIFY(change(rom, what));
    // Taken after the change and before the save: the No branch needs the bytes the change left,
    // and the Yes branch needs the inode found at the path.
    const QByteArray onDisk = readFile(rom);
    const ino_t inode = inodeOf(rom);
    // An answer is queued only when a question is expected, so an unexpected question would find
    // no answer waiting.
    if (!question.isEmpty()) started.dialogs.questionAnswers.push_back(yes ? Answer::Yes : Answer::No);
    main.cmdSave_Click();

    // Exactly one question, or none for the unchanged row.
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
        // The second save also kept the inode, so the file saved before is the one that save
        // compared against.
        QCOMPARE(inodeOf(rom), saved);
    } else {
        // No leaves the disk as the change left it, deleted or not, and keeps the edit unsaved in
        // memory.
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

    // The first Yes answers "Save changes?"; the No refuses the overwrite question that follows
    // because the file was replaced.
    started.dialogs.questionAnswers = {Answer::Yes, Answer::No};
    // cmdClose_Click reports false when the close is abandoned.
    QVERIFY(!main.cmdClose_Click());
    QVERIFY(!main.closed());
    // The other program's bytes survive, and the edit is still pending.
    QCOMPARE(readFile(rom), QByteArray(2000, 'o'));
    QVERIFY(main.editor().document().modified());
}

// The table editor's save, after another program added a line to the table file or
// deleted it: asked first, and No keeps both the file and the editor's text.
void SaveTest::tableSaveAsksBeforeOverwritingAChangedTable_data() {
    QTest::addColumn<QString>("change");  // "added" a line, "deleted" the file, or nothing
    QTest::addColumn<bool>("yes");
    QTest::newRow("unchanged") << QString() << true;
    QTest::newRow("changed, No") << QStringLiteral("added") << false;
    QTest::newRow("changed, Yes") << QStringLiteral("added") << true;
    QTest::newRow("deleted, No") << QStringLiteral("deleted") << false;
    QTest::newRow("deleted, Yes") << QStringLiteral("deleted") << true;
}

void SaveTest::tableSaveAsksBeforeOverwritingAChangedTable() {
    QFETCH(QString, change);
    QFETCH(bool, yes);
    QTemporaryDir dir;
    StartedMain started;
    // startOn writes the ROM and a two-line table, which the table editor loads from rom.tbl.
    QVERIFY(started.startOn(dir, kRom, "41=A\r\n42=B\r\n"));
    frmMain& main = *started.main;
    const QString table = dir.filePath(QStringLiteral("rom.tbl"));
    main.cmdTable_Click();
    QPointer<FrmTable> window = main.tableWindow();
    QVERIFY(window);
    // The table text ends with "\r\n", so the typed entry starts a line of its own.
    window->txtTblFile->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->txtTblFile, QStringLiteral("44=D"));
    if (change == QStringLiteral("added")) {
        QFile file(table);
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write("43=C\r\n"), qint64(6));
    } else if (change == QStringLiteral("deleted")) {
        QVERIFY(QFile::remove(table));
    }
    // Recorded after the change so the No case can check the file was neither recreated nor
    // rewritten.
    const bool existed = QFile::exists(table);
    const QByteArray onDisk = existed ? readFile(table) : QByteArray();

    started.dialogs.asked.clear();
    // Closing the table window asks "Save Table File?" first; the second answer, queued only when
    // the file changed, answers the overwrite question.
    started.dialogs.questionAnswers = {Answer::Yes};  // "Save Table File?"
    if (!change.isEmpty()) started.dialogs.questionAnswers.push_back(yes ? Answer::Yes : Answer::No);
    const bool closed = window->close();

    QStringList asked{QStringLiteral("yesno:Save Table File?")};
    if (change == QStringLiteral("added"))
        asked << QStringLiteral("yesno:rom.tbl changed on disk since it was opened. Overwrite it?");
    if (change == QStringLiteral("deleted"))
        asked << QStringLiteral("yesno:rom.tbl changed on disk since it was opened: it was deleted. Create it again?");
    QCOMPARE(started.dialogs.asked, asked);
    // A refused overwrite keeps the window open; the unchanged row has no second question and
    // closes.
    QCOMPARE(closed, yes);
    if (yes) {
        // Yes writes the editor's text as it stands, so the other program's "43=C" line is gone,
        // and a deleted file is written again.
        QCOMPARE(readFile(table), QByteArray("41=A\r\n42=B\r\n44=D\r\n"));
    } else {
        QCOMPARE(QFile::exists(table), existed);
        if (existed) QCOMPARE(readFile(table), onDisk);
        QVERIFY(window->txtTblFile->toPlainText().endsWith(QStringLiteral("44=D")));
    }
}

// Opening a file whose journal is found: the user is asked about putting the old bytes back
// only when the file is as a stopped save left it; otherwise told, and a journal that may
// still matter is kept unless the user says otherwise.
void SaveTest::openingAsksAboutAnInterruptedSave_data() {
    QTest::addColumn<Journal>("journal");
    QTest::addColumn<bool>("table");  // the table file rather than the ROM
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("said");  // the start of what the user is asked or told
    QTest::addColumn<bool>("putBack");
    QTest::addColumn<bool>("kept");  // the journal stays
    // %1 is filled with the file name; messages that contain %2 also get the journal's path.
    const QString asked = QStringLiteral("yesno:%1: a save was interrupted before it finished");
    const QString untouched = QStringLiteral("message:%1: a save was interrupted before it changed the file");
    const QString changed = QStringLiteral("yesno:%1: a save was interrupted, but the file was changed after it");
    // Both answers remove the journal; only Yes restores the old bytes.
    QTest::newRow("ROM, put back") << Journal::Interrupted << false << true << asked << true << false;
    QTest::newRow("ROM, kept as it is") << Journal::Interrupted << false << false << asked << false << false;
    QTest::newRow("table, put back") << Journal::Interrupted << true << true << asked << true << false;
    // The file cannot be written back, so the user is only told, and the journal stays.
    QTest::newRow("ROM, read-only")
        << Journal::ReadOnly << false << false
        << QStringLiteral(
               "message:%1: a save was interrupted before it finished, so the file may hold part of the "
               "new bytes and part of the old ones. The file is read-only now")
        << false << true;
    // Both rows get the same message and lose the journal, though the file differs: cut short in
    // one, untouched in the other.
    QTest::newRow("ROM, journal cut short") << Journal::Torn << false << false << untouched << false << false;
    QTest::newRow("ROM, never written") << Journal::NeverWritten << false << false << untouched << false << false;
    QTest::newRow("ROM, save finished") << Journal::Finished << false << false
                                        << QStringLiteral(
                                               "message:%1: a save finished, but its journal %2 was left behind")
                                        << false << false;
    // Here the answer decides the journal's fate: Yes deletes it, No keeps it.
    QTest::newRow("ROM, changed since, journal deleted")
        << Journal::Changed << false << true << changed << false << false;
    QTest::newRow("ROM, changed since, journal kept") << Journal::Changed << false << false << changed << false << true;
    // Neither row removes what is at the journal's path.
    QTest::newRow("ROM, journal unreadable")
        << Journal::Unreadable << false << false
        << QStringLiteral("message:%1: a save's journal %2 was found but cannot be read (it is a folder, not a file)")
        << false << true;
    QTest::newRow("ROM, another program saving")
        << Journal::Busy << false << false
        << QStringLiteral("message:%1: another program is saving this file right now (it holds the save's journal %2)")
        << false << true;
}

void SaveTest::openingAsksAboutAnInterruptedSave() {
    QFETCH(Journal, journal);
    QFETCH(bool, table);
    QFETCH(bool, yes);
    QFETCH(QString, said);
    QFETCH(bool, putBack);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString name = table ? QStringLiteral("rom.tbl") : QStringLiteral("game.bin");
    // The table variant keeps a valid first line so its loaded text can be checked afterwards.
    // Either variant is over 12000 bytes.
    const QByteArray before = table ? QByteArray("41=A\r\n").append(QByteArray(12000, '#')) : QByteArray(12288, 'x');
    QByteArray after = before;
    after[0] = '4';  // "41=A" becomes "42=A" in the table
    after[1] = '2';
    // Edits at the start and at byte 9000 lie far apart, so a save stopped after one write leaves
    // a file matching neither version, as checked below.
    after[9000] = 'C';
    const QString path = writeFile(dir, name, before);
    // The journal sits beside the file: a dot, the file's name, then ".tessary-journal".
    const QString journalPath = dir.filePath(QStringLiteral(".") + name + QStringLiteral(".tessary-journal"));
    // The file already exists, so refusing a missing one does no harm here; the stopped calls
    // leave a journal and a half-written file.
    QVERIFY(
        writeFileSafely(path.toStdString(), after.toStdString(), IfMissing::Refuse, StoppingCalls(name.toStdString()))
            .has_value());
    QVERIFY(QFileInfo::exists(journalPath));
    QVERIFY(readFile(path) != before && readFile(path) != after);
    // Stays -1 unless the Busy case opens and locks the journal.
    int held = -1;
    switch (journal) {
        case Journal::Interrupted: break;
        case Journal::ReadOnly: QVERIFY(QFile::setPermissions(path, QFile::ReadOwner)); break;
        case Journal::Torn: {
            QFile torn(journalPath);
            QVERIFY(torn.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Truncate first, so only this short content remains in the journal.
            torn.write("TSYJRNL2 and no more");
            break;
        }
        // These three overwrite the half-written file through plain Qt writes, leaving the journal
        // in place.
        case Journal::NeverWritten: writeFile(dir, name, before); break;
        case Journal::Finished: writeFile(dir, name, after); break;
        case Journal::Changed: writeFile(dir, name, QByteArray(before.size(), 'o')); break;
        case Journal::Unreadable:
            QVERIFY(QFile::remove(journalPath));
            // A folder takes the journal's name, so the journal exists but cannot be read as a
            // file.
            QVERIFY(QDir(dir.path()).mkdir(QFileInfo(journalPath).fileName()));
            break;
        case Journal::Busy: {
            held = ::open(journalPath.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
            QVERIFY(held >= 0);
            // Zeroed start and length lock the whole file. An open-file-description lock conflicts
            // even with other descriptors in this same process, which a classic POSIX record lock
            // would not.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            QVERIFY(::fcntl(held, F_OFD_SETLK, &lock) == 0);
            break;
        }
    }
    // The bytes as the case left them, which opening must not alter unless it puts the old ones
    // back.
    const QByteArray left = readFile(path);

    StartedMain started;
    // One answer is queued for every row; rows that only show a message have no question to take
    // it.
    started.dialogs.questionAnswers.push_back(yes ? Answer::Yes : Answer::No);
    if (table) {
        // A fresh ROM is opened with the table at the given path, so the journal check runs on the
        // table file.
        QVERIFY(started.start(writeFile(dir, QStringLiteral("game.bin"), kRom), path));
    } else {
        QVERIFY(started.start(path, QString()));
    }
    // Released only after start-up, so the open sees the journal held throughout.
    if (held >= 0) ::close(held);

    const QString expected = said.contains(QStringLiteral("%2")) ? said.arg(name, journalPath) : said.arg(name);
    // Matched by prefix because the full wording goes on; on failure every recorded entry is
    // printed.
    QVERIFY2(std::any_of(started.dialogs.asked.begin(), started.dialogs.asked.end(),
                         [&](const QString& entry) { return entry.startsWith(expected); }),
             qPrintable(started.dialogs.asked.join(QStringLiteral("\n"))));
    QCOMPARE(QFileInfo::exists(journalPath), kept);
    // Either the old bytes are back, or the file is exactly as it was found.
    QCOMPARE(readFile(path), putBack ? before : left);
    if (table) {
        // Only the put-back table row reaches here, and its restored first line must be what the
        // table editor loaded.
        QCOMPARE(started.main->editor().table()->txtTempTable().substr(0, 4), std::u32string(U"41=A"));
    } else {
        // The first byte in memory must match the disk after the decision, so the program loaded
        // the file as it ended up.
        QCOMPARE(started.main->editor().HexFile()[0], static_cast<std::uint8_t>(readFile(path)[0]));
    }
}

QTEST_MAIN(SaveTest)
#include "save_qtest.moc"
