// SPDX-License-Identifier: GPL-3.0-or-later
// The publish dialog's address as hosting companies give it: protocol, server, port and folder,
// filled by a pasted address, stored as one URL.
#include "testenv.h"
#include "ui/publishaddress.h"
#include "ui/publishdialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace qadora;
using namespace qadora::test;

class TestPublishAddress : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { isolateSettings(); }
    void init() { clearSettings(); }
    void pastedAddress_fillsTheBoxes_data();
    void pastedAddress_fillsTheBoxes();
    void protocols_ftpsFirst_ftpWarned();
    void typedAddress_isStoredAsOneUrl();
};

void TestPublishAddress::pastedAddress_fillsTheBoxes_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("server and folder") << "ftp.example.jp/public_html/qa" << "ftps" << "ftp.example.jp" << "" << "/public_html/qa" << "" << "";
    QTest::newRow("server, port and folder") << " example.jp:2121/qa " << "ftps" << "example.jp" << "2121" << "/qa" << "" << "";
    QTest::newRow("a whole FTP URL") << "ftp://web@ftp.example.jp:21/public_html/qa" << "ftp" << "ftp.example.jp" << "21"
                                     << "/public_html/qa" << "web" << "";
    QTest::newRow("an SFTP URL") << "sftp://me@ssh.example.invalid/home/me/www" << "sftp" << "ssh.example.invalid" << "" << "/home/me/www"
                                 << "me" << "";
    QTest::newRow("with a password") << "ftps://web:pw1@example.jp/" << "ftps" << "example.jp" << "" << "/" << "web" << "pw1";
    QTest::newRow("a server only") << "example.jp" << "ftps" << "example.jp" << "" << "" << "" << "";
}

void TestPublishAddress::pastedAddress_fillsTheBoxes()
{
    QFETCH(QString, pasted);
    QFETCH(QString, protocol);
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, folder);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QTemporaryDir dir;
    FakeInteraction fake;
    PublishDialog dialog(dir.path(), &fake);
    showActive(&dialog);
    fake.setClipboard(pasted);
    dialog.where->server->setFocus();
    pressKey(dialog.where->server, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(dialog.where->protocol->currentData().toString(), protocol);
    QCOMPARE(dialog.where->server->text(), server);
    QCOMPARE(dialog.where->port->text(), port);
    QCOMPARE(dialog.where->folder->text(), folder);
    QCOMPARE(dialog.user->text(), user);
    QCOMPARE(dialog.password->text(), password);
    QCOMPARE(dialog.where->plainWarning->isVisible(), protocol == "ftp");
}

void TestPublishAddress::protocols_ftpsFirst_ftpWarned()
{
    QTemporaryDir dir;
    FakeInteraction fake;
    PublishDialog dialog(dir.path(), &fake);
    showActive(&dialog);
    QComboBox* protocol = dialog.where->protocol;
    QStringList shown;
    for (int i = 0; i < protocol->count(); ++i)
        shown << protocol->itemData(i).toString();
    QCOMPARE(shown, (QStringList{"ftps", "sftp", "ftp"}));
    QCOMPARE(protocol->currentIndex(), 0);
    QVERIFY(!dialog.where->plainWarning->isVisible());
    protocol->setFocus();
    QStringList ports;
    for (int i = 0; i < 2; ++i) {
        pressKey(protocol, Qt::Key_Down);
        ports << dialog.where->port->placeholderText();
    }
    QCOMPARE(ports, (QStringList{"22", "21"}));
    QVERIFY(dialog.where->plainWarning->isVisible());
    QCOMPARE(dialog.where->plainWarning->text(), QStringLiteral("FTP はパスワードとページを暗号化せずに送ります"));
    QCOMPARE(dialog.where->plainWarning->textFormat(), Qt::PlainText);
    pressKey(protocol, Qt::Key_Up);
    QVERIFY(!dialog.where->plainWarning->isVisible());
}

// Typed box by box (Tab between them), the address is stored as the one URL the window's
// 作成して公開 and qadora-publish take, without the password.
void TestPublishAddress::typedAddress_isStoredAsOneUrl()
{
    QTemporaryDir dir;
    FakeInteraction fake;
    PublishDialog dialog(dir.path(), &fake);
    showActive(&dialog);
    dialog.where->protocol->setFocus();
    pressKey(dialog.where->protocol, Qt::Key_Down); // SFTP
    pressKey(dialog.where->protocol, Qt::Key_Tab);
    typeText(QApplication::focusWidget(), "ssh.example.invalid");
    pressKey(QApplication::focusWidget(), Qt::Key_Tab);
    typeText(QApplication::focusWidget(), "20x22"); // digits only
    pressKey(QApplication::focusWidget(), Qt::Key_Tab);
    typeText(QApplication::focusWidget(), "home/me/www");
    QCOMPARE(dialog.where->port->text(), QStringLiteral("2022"));
    typeText(dialog.user, "me");
    typeText(dialog.password, "pw1");
    const PublishOptions stored = rememberedPublishOptions(dir.path());
    QVERIFY(stored.url.isEmpty());
    // Publishing stores the address first; the server is not there (.invalid never resolves).
    dialog.start();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isRunning(), 60000);
    QSettings s = qadora::openSettings();
    QCOMPARE(s.value("publish/address").toString(), QStringLiteral("sftp://ssh.example.invalid:2022/home/me/www"));
    QCOMPARE(rememberedPublishOptions(dir.path()).url, QUrl("sftp://me@ssh.example.invalid:2022/home/me/www"));
    QVERIFY(!readBytes(s.fileName()).contains("pw1"));
}

QTEST_MAIN(TestPublishAddress)
#include "tst_publishaddress.moc"
