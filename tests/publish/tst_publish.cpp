// SPDX-License-Identifier: GPL-3.0-or-later
// Publishing against real servers started here on 127.0.0.1: pyftpdlib for FTP and FTPS (also
// in hostile modes: disk full part-way, refusing, never answering), OpenSSH's sshd for SFTP. A
// server that cannot be started fails the test. Every test plants files beside and above the
// target folder on the server and checks in cleanup() that they are untouched and that
// nothing new appeared outside the target folder.
#include "platform/platform.h"
#include "publish/publisher.h"
#include "site/sitegeneration.h"
#include "linuxprogram.h"
#include "testenv.h"
#include "ui/folderpicker.h"
#include "ui/publishaddress.h"
#include "ui/publishdialog.h"
#include "ui/publishpassword.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#ifndef Q_OS_WIN
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

using namespace qadora;
using namespace qadora::test;

namespace {

const QString kPassword = QStringLiteral("s3cret パス");

QString freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QString::number(probe.serverPort());
}

// The servers are Linux programs (under Wine started by the Linux side's launcher); the tree
// they serve is on this machine, seen here by its path here.
struct Server {
    LinuxProgram process;
    QString top;    // the server's whole tree on this machine
    QString root;   // where the published folder appears on this machine
    QString url;    // what to publish to
    QString home;   // HOME for the client (its SSH key and known hosts)
    QString caFile; // FTPS: the server's certificate
    QString fingerprint;
};

QString lastLine(QProcess* p)
{
    // Windows' console lines end in CR LF.
    const QStringList lines = QString::fromUtf8(p->readAllStandardOutput()).remove('\r').split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// The files below `dir` but our record, lock and temporary files.
QMap<QString, QByteArray> published(const QString& dir)
{
    QMap<QString, QByteArray> files = filesBelow(dir);
    files.remove(kPublishStateName);
    return files;
}

bool hasOwnLeftovers(const QString& dir)
{
    for (const QString& name : filesBelow(dir).keys()) {
        if (name.contains(".qadora-up-") || name.startsWith(kPublishLockName))
            return true;
    }
    return QDir(dir + "/" + kPublishLockName).exists();
}

} // namespace

class TestPublish : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mirrorsAndThenSendsOnlyChanges_data();
    void mirrorsAndThenSendsOnlyChanges();
    void prunedPageGoes_handPlacedFileStays_data();
    void prunedPageGoes_handPlacedFileStays();
    void loginRefused_saysWhy_data();
    void loginRefused_saysWhy();
    void unknownHostKey_acceptedWithOneLineMore();
    void failedUpload_keepsTheLivePage_data();
    void failedUpload_keepsTheLivePage();
    void hostileRecord_isNotTrusted_data();
    void hostileRecord_isNotTrusted();
    void oversizedRecord_isNotRead();
    void plantedLinkAtATemporaryName_isNeverFollowed_data();
    void plantedLinkAtATemporaryName_isNeverFollowed();
    void twoPublishesAtOnce_neverMix();
    void killedPublish_isFinishedByTheNext();
    void secretsAndOtherFiles_needConsent();
    void passwordIsNeverShown();
    void pagesGoUpAfterWhatTheyName();
    void passwordPrompt_ctrlCRestoresEcho();
    void silentServer_failsWithinTheDeadline_data();
    void silentServer_failsWithinTheDeadline();
    void silentRecordWrite_saysWhy();
    void commandLine_refusesAndReports_data();
    void commandLine_refusesAndReports();
    void dialog_publishesWhatIsTyped();
    void dialog_saysWhatWentWrongInJapanese();
    void dialog_cancelStopsAtOnce();
    void dialog_asksAboutAnUnknownHostKey();
    void buildAndPublish_inOneStep();

private:
    std::unique_ptr<Server> startFtp(bool tls, const QStringList& hostile = {});
    std::unique_ptr<Server> startSftp(const QStringList& hostile = {});
    std::unique_ptr<Server> start(const QString& scheme, const QStringList& hostile = {});
    QProcess* publish(const Server& server, const QStringList& extra = {}, const QString& password = kPassword);
    int publishAndWait(const Server& server, const QStringList& extra = {});
    void build(const QStringList& extra = {});
    void changeRecord(int index, const QString& column, const QString& value);
    void plantOutside(const Server& server);

    QTemporaryDir* m_dir = nullptr;
    QString m_db;
    QString m_site;
    std::unique_ptr<QProcess> m_run;
    QString m_err; // the last publish's standard error, once read
    QString m_serverTop;
    QString m_target; // the target folder, relative to m_serverTop
    QMap<QString, QByteArray> m_outside;
    QString m_sftpPort; // one SFTP server at a time: a later one listens where the last did
};

void TestPublish::initTestCase()
{
    isolateSettings();
    QADORA_NEEDS_LINUX_PROGRAMS();
}

void TestPublish::init()
{
    m_dir = new QTemporaryDir;
    m_site = m_dir->filePath("site");
    QDir().mkpath(m_site);
    QList<Record> records;
    for (int i = 0; i < 30; ++i)
        records.append({0, QStringLiteral("sub%1,種類%1").arg(i % 3), QStringLiteral("質問%1").arg(i), QStringLiteral("答え%1").arg(i)});
    m_db = makeDatabase(m_dir->filePath("qa.mdb"), records);
    build();
    m_serverTop.clear();
    m_outside.clear();
    m_sftpPort.clear();
}

void TestPublish::cleanup()
{
    m_run.reset();
    // Nothing outside the target folder was removed, renamed or written.
    if (!m_serverTop.isEmpty()) {
        QMap<QString, QByteArray> outside = filesBelow(m_serverTop);
        for (auto it = outside.begin(); it != outside.end();) {
            if (it.key().startsWith(m_target + "/"))
                it = outside.erase(it);
            else
                ++it;
        }
        QCOMPARE(outside, m_outside);
    }
    delete m_dir;
}

void TestPublish::plantOutside(const Server& server)
{
    m_serverTop = server.top;
    m_target = QDir(server.top).relativeFilePath(server.root);
    const QString parent = QFileInfo(server.root).path();
    for (const QString& file : {server.top + "/outside/keep.txt", server.top + "/outside/private.key", parent + "/keep.txt"}) {
        QDir().mkpath(QFileInfo(file).path());
        QVERIFY(writeBytes(file, "not to be touched: " + file.toUtf8()));
    }
    m_outside = filesBelow(server.top);
}

void TestPublish::build(const QStringList& extra)
{
    QProcess p;
    p.start(QStringLiteral(QADORA_BUILD_EXE), QStringList{"--quiet"} + extra + QStringList{m_db, m_site});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
}

void TestPublish::changeRecord(int index, const QString& column, const QString& value)
{
    QCOMPARE(runSqlite(m_db, QStringLiteral("UPDATE tbl1 SET %1 = '%2' WHERE No = %3;").arg(column, value).arg(index)),
             QByteArray());
}

std::unique_ptr<Server> TestPublish::startFtp(bool tls, const QStringList& hostile)
{
    auto server = std::make_unique<Server>();
    server->top = m_dir->filePath(tls ? "ftps-root" : "ftp-root");
    QDir().mkpath(server->top);
    QStringList args{QStringLiteral(QADORA_SOURCE_DIR "/tests/publish/ftpserver.py"), "--root", server->top, "--user",
                     "web", "--password", kPassword};
    args += hostile;
    if (tls) {
        // A throw-away certificate for 127.0.0.1, which the client is told to trust.
        server->caFile = m_dir->filePath("server.pem");
        if (!QFile::exists(server->caFile)
            && runLinuxProgram("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                           "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                           server->caFile, "-out", server->caFile})
                != 0)
            qFatal("cannot make a certificate");
        args << "--cert" << server->caFile;
    }
    // The server's log goes to a file: a pipe nobody reads while a test waits would stop it.
    const QString log = m_dir->filePath(tls ? "ftps.log" : "ftp.log");
    server->process.setStandardErrorFile(log);
    server->process.start("/usr/bin/python3", args);
    if (!server->process.waitForReadyRead(20000))
        qFatal("cannot start the FTP server: %s", readBytes(log).constData());
    const QString port = QString::fromLatin1(server->process.readLine()).trimmed();
    server->url = QStringLiteral("%1://web@127.0.0.1:%2/www/qa").arg(tls ? "ftps" : "ftp", port);
    server->root = server->top + "/www/qa";
    return server;
}

// `hostile`: options of OpenSSH's own SFTP server ("-P rename": renames refused).
std::unique_ptr<Server> TestPublish::startSftp(const QStringList& hostile)
{
    auto server = std::make_unique<Server>();
    const QString dir = m_dir->filePath("sshd");
    server->home = m_dir->filePath("home");
    if (!QFile::exists(dir + "/hostkey")) {
        QDir().mkpath(dir);
        QDir().mkpath(server->home + "/.ssh");
        auto keygen = [](const QString& file) {
            return runLinuxProgram("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", file}) == 0;
        };
        if (!keygen(dir + "/hostkey") || !keygen(server->home + "/.ssh/id_ed25519"))
            qFatal("cannot make SSH keys");
        QFile::copy(server->home + "/.ssh/id_ed25519.pub", dir + "/authorized_keys");
    }
    runLinuxProgram("mkdir", {"-p", "/run/sshd"}); // sshd's own empty directory
    QByteArray fingerprint;
    runLinuxProgram("ssh-keygen", {"-lf", dir + "/hostkey.pub"}, &fingerprint);
    server->fingerprint = QString::fromLatin1(fingerprint).section(' ', 1, 1);
    if (m_sftpPort.isEmpty())
        m_sftpPort = freePort(); // the same port: the host key stays known
    const QString port = m_sftpPort;
    QFile config(dir + "/sshd_config");
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2/hostkey\nPidFile %2/sshd.pid\n"
                                "AuthorizedKeysFile %2/authorized_keys\nPermitRootLogin prohibit-password\n"
                                "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                                "Subsystem sftp internal-sftp %3\n")
                     .arg(port, linuxPath(dir), hostile.join(' '))
                     .toUtf8());
    config.close();
    server->process.setStandardErrorFile(dir + "/sshd.log");
    server->process.start("/usr/sbin/sshd", {"-D", "-e", "-f", dir + "/sshd_config"});
    if (!server->process.waitForStarted())
        qFatal("cannot start sshd");
    QTcpSocket probe;
    for (int i = 0; i < 100; ++i) {
        probe.connectToHost("127.0.0.1", port.toUShort());
        if (probe.waitForConnected(100))
            break;
        QTest::qWait(100);
    }
    if (probe.state() != QAbstractSocket::ConnectedState)
        qFatal("sshd does not listen: %s", readBytes(dir + "/sshd.log").constData());
    probe.disconnectFromHost();
    server->top = m_dir->filePath("sftp-root");
    server->root = server->top + "/www/qa";
    QDir().mkpath(server->top);
    server->url = QStringLiteral("sftp://root@127.0.0.1:%1%2").arg(port, linuxPath(server->root));
    return server;
}

std::unique_ptr<Server> TestPublish::start(const QString& scheme, const QStringList& hostile)
{
    auto server = scheme == "sftp" ? startSftp(hostile) : startFtp(scheme == "ftps", hostile);
    if (m_serverTop.isEmpty())
        plantOutside(*server);
    return server;
}

QProcess* TestPublish::publish(const Server& server, const QStringList& extra, const QString& password)
{
    m_run = std::make_unique<QProcess>();
    m_err.clear();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QADORA_PUBLISH_PASSWORD", password);
    if (!server.home.isEmpty()) {
        env.insert("HOME", server.home);
        env.remove("SSH_AUTH_SOCK");
    }
    m_run->setProcessEnvironment(env);
    QStringList args = extra;
    if (!server.caFile.isEmpty())
        args << "--ca-file" << server.caFile;
    if (!server.home.isEmpty() && !QFile::exists(server.home + "/.ssh/known_hosts") && !extra.contains("--accept-host-key"))
        args << "--accept-host-key" << server.fingerprint;
#ifdef Q_OS_WIN
    // Windows takes the home folder from the system, not from HOME: the key and the known hosts
    // are named.
    if (!server.home.isEmpty())
        args << "--identity" << server.home + "/.ssh/id_ed25519" << "--known-hosts" << server.home + "/.ssh/known_hosts";
#endif
    m_run->start(QStringLiteral(QADORA_PUBLISH_EXE), args + QStringList{m_site, server.url});
    return m_run.get();
}

int TestPublish::publishAndWait(const Server& server, const QStringList& extra)
{
    QProcess* p = publish(server, extra);
    if (!p->waitForFinished(120000))
        return -1;
    m_err = QString::fromUtf8(p->readAllStandardError()).remove(QLatin1Char('\r'));
    return p->exitCode();
}

void TestPublish::mirrorsAndThenSendsOnlyChanges_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QStringList>("hostile");
    QTest::newRow("FTP") << "ftp" << QStringList{};
    QTest::newRow("FTP, no rename over a file") << "ftp" << QStringList{"--no-rename-over"};
    QTest::newRow("FTPS") << "ftps" << QStringList{};
    QTest::newRow("SFTP") << "sftp" << QStringList{};
}

void TestPublish::mirrorsAndThenSendsOnlyChanges()
{
    QFETCH(QString, scheme);
    QFETCH(QStringList, hostile);
    auto server = start(scheme, hostile);
    const int pages = int(filesBelow(m_site).size());

    QProcess* first = publish(*server);
    QVERIFY(first->waitForFinished(120000));
    QCOMPARE(first->exitCode(), 0);
    QCOMPARE(lastLine(first), QStringLiteral("uploaded %1, removed 0, unchanged 0").arg(pages));
    QCOMPARE(published(server->root), filesBelow(m_site));

    // An answer changed: its page only; a question changed: its page and its kind's.
    changeRecord(5, "anser", "新しい答え");
    build();
    QProcess* second = publish(*server);
    QVERIFY(second->waitForFinished(120000));
    QCOMPARE(lastLine(second), QStringLiteral("uploaded 1, removed 0, unchanged %1").arg(pages - 1));
    changeRecord(5, "quest", "新しい質問");
    build();
    QProcess* third = publish(*server, {"--connections", "1"});
    QVERIFY(third->waitForFinished(120000));
    QCOMPARE(lastLine(third), QStringLiteral("uploaded 2, removed 0, unchanged %1").arg(pages - 2));
    QCOMPARE(published(server->root), filesBelow(m_site));
    QVERIFY(!hasOwnLeftovers(server->root));
}

void TestPublish::prunedPageGoes_handPlacedFileStays_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QStringList>("hostile");
    QTest::newRow("FTP") << "ftp" << QStringList{};
    QTest::newRow("FTP, removal refused") << "ftp" << QStringList{"--answer", "DELE=550 Permission denied."};
    QTest::newRow("SFTP") << "sftp" << QStringList{};
}

void TestPublish::prunedPageGoes_handPlacedFileStays()
{
    QFETCH(QString, scheme);
    QFETCH(QStringList, hostile);
    auto server = start(scheme);
    QCOMPARE(publishAndWait(*server), 0);
    QFile(server->root + "/style.css").open(QIODevice::WriteOnly); // put there by hand
    QVERIFY(writeBytes(m_site + "/qa099.html", "the user's own"));  // beside the pages
    // A page sent before and changed on the server since, to the same size, is not the page
    // that was sent.
    const QByteArray changed = readBytes(server->root + "/qa008.html").replace("html", "HTML");
    QVERIFY(writeBytes(server->root + "/qa008.html", changed));
    QCOMPARE(runSqlite(m_db, "DELETE FROM tbl1 WHERE No IN (7, 8);"), QByteArray());
    build({"--prune"});
    QVERIFY(!QFile::exists(m_site + "/qa007.html"));
    if (!hostile.isEmpty()) {
        // Refused: said so, and the page stays in the record for the next publish to remove.
        auto refusing = start(scheme, hostile);
        QCOMPARE(publishAndWait(*refusing), 1);
        QVERIFY2(m_err.startsWith("「qa007.html」を削除できませんでした\n550 "), qPrintable(m_err));
        QVERIFY(QFile::exists(server->root + "/qa007.html"));
    }
    QCOMPARE(publishAndWait(*server), 0);
    QVERIFY2(lastLine(m_run.get()).contains(", removed 1, "), qPrintable(m_err));
    QVERIFY(!QFile::exists(server->root + "/qa007.html"));
    QVERIFY(QFile::exists(server->root + "/style.css"));
    QCOMPARE(readBytes(server->root + "/qa008.html"), changed);
    QVERIFY2(m_err.contains("warning: left qa008.html on the server"), qPrintable(m_err));
}

void TestPublish::loginRefused_saysWhy_data()
{
    QTest::addColumn<bool>("tlsServer");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("said");
    QTest::newRow("wrong password") << false << "wrong" << "サーバーにログインできませんでした（ユーザー名かパスワードが違います）\n530 ";
    QTest::newRow("TLS-only server by ftp://") << true << kPassword << "このサーバーは TLS での接続だけを受け付けます";
}

void TestPublish::loginRefused_saysWhy()
{
    QFETCH(bool, tlsServer);
    QFETCH(QString, password);
    QFETCH(QString, said);
    auto server = start(tlsServer ? "ftps" : "ftp");
    server->url.replace("ftps://", "ftp://");
    server->caFile.clear();
    QProcess* p = publish(*server, {}, password);
    QVERIFY(p->waitForFinished(60000));
    QCOMPARE(p->exitCode(), 1);
    const QString err = QString::fromUtf8(p->readAllStandardError()).remove(QLatin1Char('\r'));
    QVERIFY2(err.startsWith(said), qPrintable(err));
    QVERIFY(!QDir(server->root).exists());
}

// The host key is refused until accepted; accepting adds exactly one line to known_hosts and
// leaves every other byte as it was (comments, other hosts, a line OpenSSH passes over).
void TestPublish::unknownHostKey_acceptedWithOneLineMore()
{
    auto server = start("sftp");
    const QString knownHosts = server->home + "/.ssh/known_hosts";
    const QByteArray before = "# my hosts\n"
                              "example.org ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n"
                              "this line is not a key at all\n"
                              "# keep me too\n"
                              "example.net ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAAAgQC7 comment";
    QVERIFY(writeBytes(knownHosts, before));
    QCOMPARE(publishAndWait(*server), 1);
    QVERIFY2(m_err.contains(server->fingerprint), qPrintable(m_err));
    QVERIFY(m_err.contains("--accept-host-key " + server->fingerprint));
    QVERIFY(!QDir(server->root).exists());
    QCOMPARE(publishAndWait(*server, {"--accept-host-key", server->fingerprint}), 0);
    const QByteArray after = readBytes(knownHosts);
    QVERIFY(after.startsWith(before + "\n[127.0.0.1]:"));
    QCOMPARE(after.count('\n'), before.count('\n') + 2);
    // Remembered: the next publish needs no acceptance, and the file stays as it is.
    QCOMPARE(publishAndWait(*server), 0);
    QCOMPARE(readBytes(knownHosts), after);
}

void TestPublish::failedUpload_keepsTheLivePage_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QStringList>("hostile");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("said");
    const QString notSent = "「big.html」を送れませんでした\n";
    QTest::newRow("552 after 100,000 of 404,000 bytes") << "ftp" << QStringList{"--short-store", "100000"} << 404000
                                                        << notSent + "552 ";
    // More than the connection holds on its way: the server drops it while the page is still
    // being sent, and its reply comes after the failed send.
    QTest::newRow("552 after 100,000 of 16,000,000 bytes") << "ftp" << QStringList{"--short-store", "100000"}
                                                           << 16000000 << notSent + "552 ";
    QTest::newRow("552 at once") << "ftp" << QStringList{"--refuse-store", "552"} << 404000 << notSent + "552 ";
    QTest::newRow("451 every time") << "ftp" << QStringList{"--refuse-store", "451"} << 404000 << notSent + "451 ";
    QTest::newRow("FTP, page renames refused") << "ftp" << QStringList{"--answer", "RNTO=550 Permission denied."}
                                              << 404000 << notSent + "550 ";
    QTest::newRow("SFTP, renames refused") << "sftp" << QStringList{"-P", "rename,posix-rename"} << 404000
                                          << "公開先のロックを取れませんでした\n";
}

// A failed upload leaves the live page as it was and no temporary file; the record does not
// call the page sent, so the next publish sends it; the server's own reason is told.
void TestPublish::failedUpload_keepsTheLivePage()
{
    QFETCH(QString, scheme);
    QFETCH(QStringList, hostile);
    QFETCH(int, size);
    QFETCH(QString, said);
    QByteArray big;
    big.reserve(size + 32);
    for (int i = 0; big.size() < size; ++i)
        big += "<p>line " + QByteArray::number(i) + "</p>\r\n";
    big.truncate(size);
    QVERIFY(writeBytes(m_site + "/big.html", big));
    {
        auto friendly = start(scheme);
        QCOMPARE(publishAndWait(*friendly, {"--yes"}), 0);
    }
    big.replace("line", "LINE");
    QVERIFY(writeBytes(m_site + "/big.html", big));
    {
        auto full = start(scheme, hostile);
        QCOMPARE(publishAndWait(*full), 1);
        QVERIFY2(m_err.startsWith(said), qPrintable(m_err));
        QCOMPARE(readBytes(full->root + "/big.html").size(), size);
        QVERIFY(!readBytes(full->root + "/big.html").contains("LINE"));
        QVERIFY(!hasOwnLeftovers(full->root));
    }
    auto friendly = start(scheme);
    QCOMPARE(publishAndWait(*friendly), 0);
    QVERIFY(lastLine(m_run.get()).startsWith("uploaded 1, removed 0, "));
    QCOMPARE(published(friendly->root), filesBelow(m_site));
}

void TestPublish::hostileRecord_isNotTrusted_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("why");
    const QByteArray hash(64, 'a');
    const QString relative = "not a plain relative name";
    QTest::newRow("FTP ../") << "ftp" << "F\t" + hash + "\t5\t..%2F..%2Foutside%2Fkeep.txt" << relative;
    QTest::newRow("FTP CR LF DELE") << "ftp" << "F\t" + hash + "\t5\tx%0D%0ADELE%20%2Foutside%2Fkeep.txt"
                                    << "control character";
    QTest::newRow("FTP CR LF RNFR RNTO")
        << "ftp" << "F\t" + hash + "\t5\tx%0D%0ARNFR%20%2Foutside%2Fprivate.key%0D%0ARNTO%20%2Fwww%2Fqa%2Fstolen.txt"
        << "control character";
    QTest::newRow("FTP absolute") << "ftp" << hash + "\t%2Foutside%2Fkeep.txt" << "absolute";
    QTest::newRow("SFTP ../") << "sftp" << "F\t" + hash + "\t5\t..%2F..%2Foutside%2Fkeep.txt" << relative;
    QTest::newRow("SFTP pending ../") << "sftp" << "P\t.qadora-up-aaaaaaaaaaaaaaaa.tmp\t" + hash + "\t5\t..%2Fkeep.txt"
                                      << relative;
}

void TestPublish::hostileRecord_isNotTrusted()
{
    QFETCH(QString, scheme);
    QFETCH(QByteArray, line);
    QFETCH(QString, why);
    auto server = start(scheme);
    QCOMPARE(publishAndWait(*server), 0);
    QFile record(server->root + "/" + kPublishStateName);
    QVERIFY(record.open(QIODevice::Append));
    record.write(line + "\r\n");
    record.close();
    QVERIFY(QFile::remove(m_site + "/qa001.html")); // something to do
    QCOMPARE(publishAndWait(*server), 0);
    QVERIFY2(m_err.contains("warning: ") && m_err.contains(" (" + why + ")"), qPrintable(m_err));
    QVERIFY(!QFile::exists(server->root + "/stolen.txt"));
    QCOMPARE(published(server->root), filesBelow(m_site));
    // The record is written anew without the line.
    QVERIFY(!readBytes(server->root + "/" + kPublishStateName).contains(line.mid(line.lastIndexOf('\t') + 1)));
}

// A record of hundreds of megabytes (a hostile server's) is not read into memory: the publish
// stops, says so, and changes nothing.
void TestPublish::oversizedRecord_isNotRead()
{
    auto server = start("ftp");
    QCOMPARE(publishAndWait(*server), 0);
    const QString record = server->root + "/" + kPublishStateName;
    QVERIFY(QFile::resize(record, 256 << 20)); // sparse
    QVERIFY(QFile::remove(m_site + "/qa001.html")); // something to do
    QCOMPARE(publishAndWait(*server), 1);
    QVERIFY2(m_err.startsWith("公開の記録を読めませんでした\n「.qadora-published」は 67108864 バイトを超えているため"),
             qPrintable(m_err));
    QVERIFY(QFile::exists(server->root + "/qa001.html"));
    QCOMPARE(QFileInfo(record).size(), 256 << 20);
    QVERIFY(QFile::remove(record)); // not read into memory by cleanup() either
}

void TestPublish::plantedLinkAtATemporaryName_isNeverFollowed_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("FTP") << "ftp";
    QTest::newRow("SFTP") << "sftp";
}

// A link planted under the temporary name an earlier version always used for a page.
void TestPublish::plantedLinkAtATemporaryName_isNeverFollowed()
{
    QFETCH(QString, scheme);
    auto server = start(scheme);
    QCOMPARE(publishAndWait(*server), 0);
    const QByteArray token = QCryptographicHash::hash("qa003.html", QCryptographicHash::Sha1).toHex().left(16);
    const QString planted = server->root + "/.qadora-up-" + QString::fromLatin1(token) + ".tmp";
    // Planted on the server's side, whose system has links whatever this one has.
    QCOMPARE(runLinuxProgram("ln", {"-s", linuxPath(server->top + "/outside/keep.txt"), planted}), 0);
    changeRecord(3, "anser", "別の答え");
    build();
    QCOMPARE(publishAndWait(*server), 0);
    QCOMPARE(runLinuxProgram("test", {"-L", server->root + "/qa003.html"}), 1);
    QCOMPARE(readBytes(server->root + "/qa003.html"), readBytes(m_site + "/qa003.html"));
    // Removed on its own side too: Wine removes what a link leads to, not the link.
    QCOMPARE(runLinuxProgram("rm", {planted}), 0);
}

// Two publishes to one place at once: one works, the other waits its turn by refusing and
// saying so; the server holds the site, and the record agrees with it.
void TestPublish::twoPublishesAtOnce_neverMix()
{
    QList<Record> many;
    for (int i = 0; i < 400; ++i)
        many.append({0, QStringLiteral("big%1,多い").arg(i % 10), QStringLiteral("追加%1").arg(i), QString(2000, 'a')});
    appendRecords(m_db, many);
    build();
    auto server = start("ftp");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QADORA_PUBLISH_PASSWORD", kPassword);
    QProcess one, two;
    for (QProcess* p : {&one, &two}) {
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(QADORA_PUBLISH_EXE), {"--connections", "2", m_site, server->url});
    }
    QVERIFY(one.waitForFinished(120000) && two.waitForFinished(120000));
    const QString errors = QString::fromUtf8(one.readAllStandardError() + two.readAllStandardError());
    QVERIFY2(one.exitCode() == 0 || two.exitCode() == 0, qPrintable(errors));
    for (QProcess* p : {&one, &two}) {
        if (p->exitCode() != 0)
            QVERIFY2(errors.contains("ほかの公開が同じ公開先で進んでいます"), qPrintable(errors));
    }
    QCOMPARE(published(server->root), filesBelow(m_site));
    QVERIFY(!hasOwnLeftovers(server->root));
    QCOMPARE(publishAndWait(*server), 0);
    QCOMPARE(lastLine(m_run.get()), QStringLiteral("uploaded 0, removed 0, unchanged %1").arg(filesBelow(m_site).size()));
}

// Killed half-way, then pages deleted here, then run again: the server holds exactly the site,
// the pages the killed run sent but never recorded as done included, and nothing of ours is
// left over.
void TestPublish::killedPublish_isFinishedByTheNext()
{
    QList<Record> many;
    for (int i = 0; i < 2000; ++i)
        many.append({0, QStringLiteral("big%1,多い").arg(i % 10), QStringLiteral("追加%1").arg(i), QString(500, 'a')});
    appendRecords(m_db, many);
    build();
    auto server = start("ftp");
    QProcess* killed = publish(*server);
    QTRY_VERIFY_WITH_TIMEOUT(QDir(server->root).entryList(QDir::Files).size() > 100, 60000);
#ifdef Q_OS_WIN
    killed->kill(); // TerminateProcess: no chance to clean up, as SIGKILL
#else
    ::kill(pid_t(killed->processId()), SIGKILL);
#endif
    killed->waitForFinished();
    const QStringList sent = QDir(server->root).entryList({"qa*.html"}, QDir::Files);
    for (const QString& name : sent.mid(0, 50))
        QVERIFY(QFile::remove(m_site + "/" + name));
    QCOMPARE(publishAndWait(*server), 0);
    QCOMPARE(published(server->root).keys(), filesBelow(m_site).keys());
    QCOMPARE(published(server->root), filesBelow(m_site));
    QVERIFY(!hasOwnLeftovers(server->root));
}

// Secrets and files that are not the site stay here; files the site generator did not write
// go up on a first publish only when the user says so.
void TestPublish::secretsAndOtherFiles_needConsent()
{
    const QString secret = m_dir->filePath("shadow");
    QVERIFY(writeBytes(secret, "root:secret"));
    // Links: not on Windows, where a shortcut is a file of its own.
    const bool links = !platform::windowsFileNames();
    if (links) {
        QVERIFY(QFile::link(secret, m_site + "/shadow.txt"));
        QVERIFY(QFile::link(m_site + "/qa001.html", m_site + "/alias.html")); // inside: goes up
    }
    QDir().mkpath(m_site + "/.git");
    QDir().mkpath(m_site + "/.well-known");
    QVERIFY(writeBytes(m_site + "/.git/config", "token=ghp_secret"));
    QVERIFY(writeBytes(m_site + "/.env", "PASSWORD=secret"));
    QVERIFY(QFile::copy(m_db, m_site + "/hpdata1.mdb"));
    QVERIFY(QFile::copy(m_db, m_site + "/data.bin")); // SQLite, whatever its name
    QVERIFY(writeBytes(m_site + "/dbnames.txt", "\"title\",\"/home/me/qa.mdb\"\r\n"));
    QVERIFY(writeBytes(m_site + "/.htaccess", "Options -Indexes\n"));
    QVERIFY(writeBytes(m_site + "/.well-known/security.txt", "Contact: me\n"));
    QVERIFY(writeBytes(m_site + "/style.css", "body {}\n"));
    auto server = start("ftp");
    QCOMPARE(publishAndWait(*server), 1);
    QVERIFY2(m_err.contains("--yes"), qPrintable(m_err));
    for (const char* name : {"  .htaccess\n", "  .well-known/security.txt\n", "  alias.html\n", "  style.css\n"})
        QVERIFY2(m_err.contains(QLatin1String(name)) || (!links && QByteArray(name) == "  alias.html\n"), qPrintable(m_err));
    QVERIFY(!QDir(server->root).exists());

    QCOMPARE(publishAndWait(*server, {"--yes", "--exclude", "style.css", "--include", "*.mdb"}), 0);
    QStringList expected = QDir(m_site).entryList({"*.html"}, QDir::Files);
    expected << ".htaccess" << ".well-known/security.txt" << "hpdata1.mdb";
    expected.removeAll("shadow.txt");
    expected.sort();
    QCOMPARE(published(server->root).keys(), expected);
    if (links)
        QCOMPARE(readBytes(server->root + "/alias.html"), readBytes(m_site + "/qa001.html"));
}

void TestPublish::passwordIsNeverShown()
{
    auto server = start("ftp");
    QCOMPARE(publishAndWait(*server, {"--verbose", "--dry-run"}), 0);
    QVERIFY2(m_err.contains("> PASS ****"), qPrintable(m_err));
    QVERIFY(!m_err.contains(kPassword.left(6)));
    // A URL given with its password is never repeated with it.
    QProcess usage;
    usage.start(QStringLiteral(QADORA_PUBLISH_EXE), {m_site, "ftp://web:pw1secret@127.0.0.1:0/www"});
    QVERIFY(usage.waitForFinished(20000));
    QCOMPARE(usage.exitCode(), 2);
    const QByteArray said = usage.readAllStandardError() + usage.readAllStandardOutput();
    QVERIFY2(said.contains("ftp://web@127.0.0.1:0/www") && !said.contains("pw1secret"), said.constData());
}

// Style sheets and scripts go up before the pages that name them by version (name?v=…).
void TestPublish::pagesGoUpAfterWhatTheyName()
{
    QVERIFY(writeBytes(m_site + "/qadora.css", "body {}\n"));
    QVERIFY(writeBytes(m_site + "/zz-search.js", "go()\n"));
    auto server = start("ftp");
    QProcess* p = publish(*server, {"--dry-run"});
    QVERIFY(p->waitForFinished(120000));
    QCOMPARE(p->exitCode(), 0);
    QStringList uploads;
    for (const QString& line : QString::fromUtf8(p->readAllStandardOutput()).remove(u'\r').split(u'\n'))
        if (line.startsWith("upload "))
            uploads << line.mid(7);
    const auto page = [](const QString& name) { return name.endsWith(".html"); };
    const auto firstPage = std::find_if(uploads.cbegin(), uploads.cend(), page);
    QVERIFY2(uploads.contains("qadora.css") && uploads.contains("zz-search.js") && firstPage != uploads.cend(), qPrintable(uploads.join(' ')));
    QVERIFY2(std::all_of(firstPage, uploads.cend(), page), qPrintable(uploads.join(' ')));
}

// Ctrl-C at the password prompt ends the program and gives the terminal its echo back.
void TestPublish::passwordPrompt_ctrlCRestoresEcho()
{
    QADORA_LINUX_ONLY("a terminal made with forkpty and SIGINT; Windows consoles are not reachable so from a test");
#ifndef Q_OS_WIN
    int master = -1;
    const QByteArray exe = QADORA_PUBLISH_EXE;
    const QByteArray site = QFile::encodeName(m_site);
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    if (child == 0) {
        ::unsetenv("QADORA_PUBLISH_PASSWORD");
        ::execl(exe.constData(), exe.constData(), "--quiet", site.constData(), "ftp://web@127.0.0.1:9/www", nullptr);
        ::_exit(127);
    }
    QByteArray seen;
    QElapsedTimer waited;
    waited.start();
    while (!QString::fromUtf8(seen).contains("のパスワード: ") && waited.elapsed() < 20000) {
        char buffer[256];
        fd_set set;
        FD_ZERO(&set);
        FD_SET(master, &set);
        timeval tv{0, 100000};
        if (::select(master + 1, &set, nullptr, nullptr, &tv) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                seen.append(buffer, n);
        }
    }
    QTest::qWait(300); // the echo goes off just after the prompt
    termios during {};
    ::tcgetattr(master, &during);
    QVERIFY2(!(during.c_lflag & ECHO), seen.constData());
    QCOMPARE(::write(master, "\x03", 1), ssize_t(1));
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    termios after {};
    ::tcgetattr(master, &after);
    QVERIFY(after.c_lflag & ECHO);
    ::close(master);
#endif
}

void TestPublish::silentServer_failsWithinTheDeadline_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QStringList>("hostile");
    QTest::addColumn<QString>("step");
    QTest::newRow("FTP, no answer to the upload") << "ftp" << QStringList{"--silent", "STOR"} << "「qa003.html」の送信";
    QTest::newRow("FTP, no answer to the rename") << "ftp" << QStringList{"--silent", "RNTO"} << "「qa003.html」の送信";
    QTest::newRow("FTP, no answer to SIZE") << "ftp" << QStringList{"--silent", "SIZE"} << "「qa003.html」の送信";
    QTest::newRow("SFTP, server stopped") << "sftp" << QStringList{} << "「";
}

namespace {

#ifdef Q_OS_WIN
// Sends `signal` (STOP, CONT) to every process below the Linux process `pid` (sshd's sessions).
QStringList signalDescendants(qint64 pid, const char* signal)
{
    static const char* script = R"py(
import os, signal, sys
def below(pid):
    for entry in os.listdir("/proc"):
        try:
            stat = open("/proc/%s/stat" % entry).read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split(" ")
        if entry.isdigit() and int(fields[1]) == pid:
            yield int(entry)
            yield from below(int(entry))
for p in below(int(sys.argv[1])):
    os.kill(p, getattr(signal, "SIG" + sys.argv[2]))
    print(p)
)py";
    QByteArray out;
    runLinuxProgram("/usr/bin/python3", {"-c", script, QString::number(pid), signal}, &out);
    return QString::fromLatin1(out).split('\n', Qt::SkipEmptyParts);
}
#else
// Every process below `pid` (sshd's sessions), found through /proc.
QStringList descendants(qint64 pid)
{
    QStringList found;
    const QStringList all = QDir("/proc").entryList(QDir::Dirs);
    for (const QString& entry : all) {
        const QByteArray stat = readBytes("/proc/" + entry + "/stat");
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            found << entry << descendants(entry.toLongLong());
    }
    return found;
}
#endif

} // namespace

void TestPublish::silentServer_failsWithinTheDeadline()
{
    QFETCH(QString, scheme);
    QFETCH(QStringList, hostile);
    QFETCH(QString, step);
    auto server = start(scheme);
    QByteArray live;
    if (scheme == "ftp") {
        QCOMPARE(publishAndWait(*server), 0);
        live = readBytes(server->root + "/qa003.html");
        changeRecord(3, "anser", "別の答え");
        build();
        server = startFtp(false, hostile);
    } else {
        QList<Record> many;
        for (int i = 0; i < 1000; ++i)
            many.append({0, QStringLiteral("big%1,多い").arg(i % 10), QStringLiteral("追加%1").arg(i), QString(500, 'a')});
        appendRecords(m_db, many);
        build();
    }
    QElapsedTimer took;
    took.start();
    QProcess* p = publish(*server, {"--timeout", "2"});
    QStringList stopped;
    if (scheme == "sftp") {
        // The server stops answering in the middle of the publish.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(server->root).entryList(QDir::Files).size() > 20, 60000);
#ifdef Q_OS_WIN
        stopped = signalDescendants(server->process.processId(), "STOP");
#else
        stopped = descendants(server->process.processId());
        for (const QString& pid : stopped)
            ::kill(pid_t(pid.toLongLong()), SIGSTOP);
#endif
        QVERIFY(!stopped.isEmpty());
        took.restart();
    }
    QVERIFY(p->waitForFinished(60000));
#ifdef Q_OS_WIN
    if (!stopped.isEmpty())
        signalDescendants(server->process.processId(), "CONT");
#else
    for (const QString& pid : stopped)
        ::kill(pid_t(pid.toLongLong()), SIGCONT);
#endif
    const QString err = QString::fromUtf8(p->readAllStandardError()).remove(QLatin1Char('\r'));
    QCOMPARE(p->exitCode(), 1);
    QVERIFY2(took.elapsed() < 20000, qPrintable(QString::number(took.elapsed())));
    QVERIFY2(err.contains("サーバーから 2 秒間応答がありません（" + step), qPrintable(err));
    if (!live.isEmpty())
        QCOMPARE(readBytes(server->root + "/qa003.html"), live);
}

// The record's append goes unanswered while the pages go up; the record is put in order on a
// new connection afterwards, which the server answers: the failure still names the silence.
void TestPublish::silentRecordWrite_saysWhy()
{
    auto server = startFtp(false, {"--silent", "APPE"});
    QCOMPARE(publishAndWait(*server, {"--timeout", "2"}), 1);
    QVERIFY2(m_err.contains("サーバーから 2 秒間応答がありません（「.qadora-published」への追記）"), qPrintable(m_err));
}

void TestPublish::commandLine_refusesAndReports_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::newRow("port 0") << "" << QStringList{"ftp://web@127.0.0.1:0/www"} << 2 << "URL: ";
    QTest::newRow("query") << "" << QStringList{"ftp://web@127.0.0.1/www?x=1"} << 2 << "URL: ";
    QTest::newRow("fragment") << "" << QStringList{"ftp://web@127.0.0.1/www#top"} << 2 << "URL: ";
    QTest::newRow("a folder reached through ..") << "" << QStringList{"SERVER/../../outside"} << 2 << "URL: ";
    QTest::newRow("nine connections") << "" << QStringList{"--connections", "9", "ftp://web@127.0.0.1/www"} << 2
                                      << "--connections takes 1 to 8";
    QTest::newRow("a name that is not UTF-8") << "latin1" << QStringList{"SERVER"} << 1 << " (the name is not UTF-8)";
    QTest::newRow("a control character in a name") << "control" << QStringList{"SERVER"} << 1
                                                   << "(cannot be published: control character)";
    QTest::newRow("a dry run makes no folder") << "" << QStringList{"--dry-run", "SERVER"} << 0 << "";
}

void TestPublish::commandLine_refusesAndReports()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    if (setup == "latin1" || setup == "control")
        QADORA_LINUX_ONLY("names Windows cannot hold (bytes that are not UTF-8, control characters)");
#ifndef Q_OS_WIN
    if (setup == "latin1") {
        const QByteArray name = QFile::encodeName(m_site) + "/caf\xe9.html"; // Latin-1
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
#endif
    if (setup == "control")
        QVERIFY(writeBytes(m_site + "/a\rb.html", "x"));
    std::unique_ptr<Server> server;
    if (args.last().startsWith("SERVER")) {
        server = start("ftp");
        args.last().replace("SERVER", server->url);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QADORA_PUBLISH_PASSWORD", kPassword);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QADORA_PUBLISH_EXE), args.mid(0, args.size() - 1) + QStringList{m_site, args.last()});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), exitCode);
    QVERIFY2(err.contains(said), qPrintable(err));
    if (server)
        QVERIFY(!QDir(server->root).exists()); // nothing was sent, no folder was made
#ifndef Q_OS_WIN
    if (setup == "latin1")
        ::unlink((QFile::encodeName(m_site) + "/caf\xe9.html").constData()); // beyond QDir's reach
#endif
}

void TestPublish::dialog_publishesWhatIsTyped()
{
    auto server = start("ftp");
    FakeInteraction fake;
    PublishDialog dialog(m_site, &fake);
    showActive(&dialog);
    const QUrl url(server->url);
    // FTP is the third choice, below FTPS and SFTP.
    dialog.where->protocol->setFocus();
    pressKey(dialog.where->protocol, Qt::Key_Down);
    pressKey(dialog.where->protocol, Qt::Key_Down);
    QCOMPARE(dialog.where->protocol->currentData().toString(), QStringLiteral("ftp"));
    typeText(dialog.where->server, "127.0.0.1");
    typeText(dialog.where->port, QString::number(url.port()));
    typeText(dialog.where->folder, "www/qa");
    typeText(dialog.user, "web");
    typeText(dialog.password, "s3cret ");
    typeText(dialog.password, "パス"); // typed through the input method
    dialog.remember->setChecked(true);
    QSignalSpy done(&dialog, &PublishDialog::publishFinished);
    QTest::mouseClick(dialog.publishButton, Qt::LeftButton);
    QVERIFY(done.wait(60000));
    QCOMPARE(dialog.result->text(), QStringLiteral("送信 %1、削除 0、変更なし 0").arg(filesBelow(m_site).size()));
    QCOMPARE(fake.messages(), QStringList{});
    QCOMPARE(published(server->root), filesBelow(m_site));
    const QString conf = qadora::openSettings().fileName();
    QVERIFY(!readBytes(conf).contains("s3cret"));
    // Without a keyring "remember" does not stay ticked on a promise; with one (the Windows
    // credential store) the password is offered again below.
    const bool keyring = qadora::keyringAvailable();
    if (!keyring) {
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.remember->isChecked(), 20000);
        QVERIFY(dialog.result->text().contains("パスワードをキーリングに記憶できませんでした"));
    }
    // Stored as one URL, as qadora-publish takes it.
    QCOMPARE(qadora::openSettings().value("publish/address").toString(),
             QStringLiteral("ftp://127.0.0.1:%1/www/qa").arg(url.port()));
    PublishDialog again(m_site, &fake);
    QCOMPARE(again.where->protocol->currentData().toString(), QStringLiteral("ftp"));
    QCOMPARE(again.where->server->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(again.where->port->text(), QString::number(url.port()));
    QCOMPARE(again.where->folder->text(), QStringLiteral("/www/qa"));
    QCOMPARE(again.user->text(), QStringLiteral("web"));
    QCOMPARE(again.remember->isChecked(), keyring);
    if (keyring)
        QTRY_COMPARE_WITH_TIMEOUT(again.password->text(), QStringLiteral("s3cret パス"), 20000);
}

void TestPublish::dialog_saysWhatWentWrongInJapanese()
{
    auto server = start("ftp");
    FakeInteraction fake;
    PublishDialog dialog(m_site, &fake);
    showActive(&dialog);
    // A password pasted with the address goes to its own box and never into the settings.
    fake.setClipboard(QString(server->url).replace("web@", "web:pw1wrong@"));
    dialog.where->server->setFocus();
    pressKey(dialog.where->server, Qt::Key_A, Qt::ControlModifier); // over what was remembered
    pressKey(dialog.where->server, Qt::Key_V, Qt::ControlModifier);
    QSignalSpy done(&dialog, &PublishDialog::publishFinished);
    pressKey(dialog.publishButton, Qt::Key_Space);
    QVERIFY(done.wait(60000));
    QCOMPARE(dialog.where->server->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(dialog.user->text(), QStringLiteral("web"));
    QCOMPARE(dialog.password->text(), QStringLiteral("pw1wrong"));
    QVERIFY(!readBytes(qadora::openSettings().fileName()).contains("pw1wrong"));
    const QStringList lines = dialog.result->text().split('\n');
    QCOMPARE(lines.value(0), QStringLiteral("ログインできません"));
    QVERIFY2(dialog.result->text().contains("\n530 "), qPrintable(dialog.result->text()));
    QCOMPARE(lines.last(), QStringLiteral("送信 0、削除 0、変更なし 0"));
}

// Cancel while the server says nothing: the dialog says so within two seconds.
void TestPublish::dialog_cancelStopsAtOnce()
{
    auto server = startFtp(false, {"--silent", "STOR"});
    plantOutside(*server);
    FakeInteraction fake;
    PublishDialog dialog(m_site, &fake);
    showActive(&dialog);
    dialog.where->setUrl(QUrl(server->url));
    dialog.user->setText("web");
    dialog.password->setText(kPassword);
    QSignalSpy done(&dialog, &PublishDialog::publishFinished);
    dialog.start();
    QTRY_VERIFY_WITH_TIMEOUT(QDir(server->root).exists(), 20000);
    QTest::qWait(500);
    QElapsedTimer took;
    took.start();
    pressKey(&dialog, Qt::Key_Escape);
    QVERIFY(done.wait(10000));
    QVERIFY2(took.elapsed() < 2000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(dialog.result->text().split('\n').value(0), QStringLiteral("公開を中止しました"));
    QVERIFY(dialog.isVisible());
}

void TestPublish::dialog_asksAboutAnUnknownHostKey()
{
    QADORA_LINUX_ONLY("the SSH key and known hosts of a home folder given by HOME (Windows takes it from the system)");
    auto server = start("sftp");
    qputenv("HOME", server->home.toUtf8());
    FakeInteraction fake;
    PublishDialog dialog(m_site, &fake);
    dialog.where->setUrl(QUrl(server->url));
    dialog.user->setText("root");
    fake.answerNext(true);
    QSignalSpy done(&dialog, &PublishDialog::publishFinished);
    dialog.start();
    QVERIFY(done.wait(60000));
    QCOMPARE(fake.questions().size(), 1);
    QVERIFY(fake.questions()[0].startsWith("ホスト鍵の確認\t127.0.0.1 のホスト鍵は登録されていません。"));
    QVERIFY(fake.questions()[0].contains(server->fingerprint));
    QVERIFY(fake.questions()[0].endsWith("\t(default No)"));
    QCOMPARE(dialog.result->text(), QStringLiteral("送信 %1、削除 0、変更なし 0").arg(filesBelow(m_site).size()));
}

// ファイル → 作成して公開: the pages, then the publish to the remembered address, with one
// progress and one result; with no address remembered, the publish dialog instead.
void TestPublish::buildAndPublish_inOneStep()
{
    QADORA_LINUX_ONLY("the SSH key and known hosts of a home folder given by HOME (Windows takes it from the system)");
    auto server = start("sftp");
    qputenv("HOME", server->home.toUtf8());
    clearSettings();
    auto win = openWindow(m_db, m_site);
    main1* w = win->w.get();
    auto cancelDialog = [] {
        auto* dialog = qobject_cast<PublishDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->cancelButton->click();
    };
    QTimer::singleShot(0, cancelDialog);
    w->buildPublish->trigger();
    QCOMPARE(win->fake.progresses(), QStringList{});

    QSettings s = qadora::openSettings();
    s.setValue("publish/address", QString(server->url).replace("root@", ""));
    s.setValue("publish/user", "root");
    s.setValue("publish/folder", m_site);
    s.sync();
    changeRecord(2, "anser", "作成して公開");
    QTest::mouseClick(w->Command13, Qt::LeftButton); // データ表示
    win->fake.clear();
    win->fake.answerNext(true); // the host key
    w->buildPublish->trigger();
    QCOMPARE(win->fake.progresses().size(), 1);
    QCOMPARE(win->fake.messages(), QStringList{QStringLiteral("送信 %1、削除 0、変更なし 0").arg(filesBelow(m_site).size())});
    QCOMPARE(published(server->root), filesBelow(m_site));
    QCOMPARE(QDir(m_site).entryList(QDir::Files).size(), filesBelow(m_site).size());

    // Another site's folder would take this site's place on the server: the dialog asks where.
    QTemporaryDir other;
    w->Dir1->setPath(other.path());
    win->fake.clear();
    QTimer::singleShot(0, cancelDialog);
    w->buildPublish->trigger();
    QCOMPARE(win->fake.progresses(), QStringList{});
}

QTEST_MAIN(TestPublish)
#include "tst_publish.moc"
