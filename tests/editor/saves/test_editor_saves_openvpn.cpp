// The SSL VPN and OpenVPN pages: what the import takes from a configuration file, the
// profile's copy as the first save writes it and as later saves rewrite it, the rows they
// store, loading a stored profile, and the texts a save refuses.
#include <QSignalSpy>

#include "EditorTexts.h"
#include "ImportFileCheck.h"
#include "InvokingUser.h"
#include "OpenVPNContext.h"
#include "ProfileFileTexts.h"
#include "SavesTestSupport.h"
#include "ThrowawayUser.h"
#include "UserFileDialog.h"

#include <sys/stat.h>

using namespace savestest;
using editortest::EditorTest;

namespace {

const auto* const storeEnvironment = ::testing::AddGlobalTestEnvironment(new StoreEnvironment);

QString copyPath(const QString& name) {
    return QStringLiteral("Config/openvpn/%1.ovpn").arg(name);
}

// The values of the golden first save: server and port typed over the file's, DNS and
// WINS set by hand, two remote subnets.
OpenVPNForm goldenForm(const QString& name) {
    OpenVPNForm form;
    form.name = name;
    form.source = QStringLiteral(KORVA_SOURCE_DIR "/tests/editor/saves/golden/source.ovpn");
    form.server = QStringLiteral("203.0.113.9");
    form.port = QStringLiteral("1194");
    form.userName = QStringLiteral("alice_1");
    form.password = QStringLiteral("p'w\"ÿ é");
    form.dns = QStringLiteral("10.0.0.53");
    form.wins = QStringLiteral("10.0.0.54");
    form.subnets = QStringList{QStringLiteral("10.1.0.0/16"), QStringLiteral("192.168.50.0/24")};
    return form;
}

OpenVPNInfo storedRow(const QString& name) {
    OpenVPNInfo info;
    app()->GetOpenVPNContext()->GetOpenVPNInfoByID(storedProfile(name).ConfigID, &info);
    return info;
}

// One line (or lines) of an imported file and what the import takes from it.
struct ParseCase {
    const char* text;
    const char* server;
    const char* port;
    bool credentials;
};

const ParseCase kParseCases[] = {
    {"remote 1.2.3.4 1194\n", "1.2.3.4", "1194", false},
    {"remote 1.2.3.4 1194 udp\r\n", "1.2.3.4", "1194", false},
    {"remote vpn.example.org 1195\n", "", "1195", false}, // a host name: the port alone
    {"remote 1.2.3.4\n", "1.2.3.4", "1194", false},       // no port: openvpn's own
    {"port 1196\nremote 1.2.3.4\n", "1.2.3.4", "1196", false},
    {"remote 1.2.3.4\nrport 1197\n", "1.2.3.4", "1197", false},
    {"remote  1.2.3.4 1194\n", "1.2.3.4", "1194", false}, // white space as openvpn reads it
    {"remote 1.2.3.4 0\n", "1.2.3.4", "", false},         // port 0 is no port
    {"remote\t1.2.3.4\t1194\n", "1.2.3.4", "1194", false},
    {" \tremote 1.2.3.4 1194\n", "1.2.3.4", "1194", false},
    {"--remote 1.2.3.4 1194\n", "1.2.3.4", "1194", false},
    {"# remote 1.2.3.4 1194\n", "", "", false}, // a comment
    {"remote-random\nremote-cert-tls server\n", "", "", false},
    {"remote 1.2.3.4 1194\nremote 5.6.7.8 443\n", "1.2.3.4", "1194", false}, // the first one
    {"remote 10.0.0.2 443 tcp\nremote vpn.example.com 1196\n", "10.0.0.2", "443", false},
    {"remote vpn.example.com 1196\nremote 10.0.0.2 443\n", "", "1196", false},
    {"auth-user-pass\n", "", "", true},
    {"  auth-user-pass\n", "", "", true},
    {"--auth-user-pass\n", "", "", true},
    {"auth-user-pass\t\n", "", "", true},
    {"auth-user-pass ./Config/openvpn/ovpnpwd.txt\n", "", "", true}, // the client's own file
    {"# auth-user-pass\n;auth-user-pass\n", "", "", false},
    {"", "", "", false}, // an empty file is taken
};

TEST_F(EditorTest, ImportTakesTheServerPortAndCredentialsFromDirectivesAlone) {
    for (int kind : {2, 3}) {
        for (const ParseCase& c : kParseCases) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ": " << c.text);
            writeFile(QStringLiteral("import.ovpn"), c.text);
            auto editor = openNew();
            chooseKind(editor->form().comboBoxVPNType, kind - 1);
            EXPECT_EQ(importFile(*editor, QStringLiteral("import.ovpn")), QString());
            Ui::ProfileConfigDialog& u = editor->form();
            EXPECT_EQ(u.lineEditEndpoint->ipAddress(), QString::fromLatin1(c.server));
            EXPECT_EQ(u.lineEditPeerPort->text(), QString::fromLatin1(c.port));
            EXPECT_EQ(editor->needPassword(), c.credentials);
            EXPECT_EQ(!openVPNWidgets(*editor, kind).credentials->isHidden(), c.credentials);
            EXPECT_TRUE(editor->fileImported());
            EXPECT_EQ(editor->configFilePath(), QFileInfo(QStringLiteral("import.ovpn")).absoluteFilePath());
            EXPECT_EQ(u.lineEditImportFile->text(), QStringLiteral("import.ovpn"));
            EXPECT_EQ(u.lineEditImportFile->toolTip(), QStringLiteral("import.ovpn"));
            EXPECT_TRUE(u.btnOpenVPNImport->isHidden());
            EXPECT_FALSE(u.widgetFileName->isHidden());
            editor->close();
        }
    }
}

TEST_F(EditorTest, ImportOfAnotherSuffixTakesNothingAndAFileWithoutCredentialsHidesNone) {
    writeFile(QStringLiteral("upper.OVPN"), "remote 1.2.3.4 1194\nauth-user-pass\n");
    writeFile(QStringLiteral("with.ovpn"), "auth-user-pass\n");
    writeFile(QStringLiteral("without.ovpn"), "remote 5.6.7.8 443\n");
    auto editor = openNew();
    Ui::ProfileConfigDialog& u = editor->form();
    chooseKind(u.comboBoxVPNType, 2);
    importFile(*editor, QStringLiteral("upper.OVPN"));
    EXPECT_FALSE(editor->fileImported());
    EXPECT_TRUE(u.lineEditEndpoint->ipAddress().isEmpty());
    EXPECT_FALSE(editor->needPassword());
    EXPECT_TRUE(u.lineEditImportFile->toolTip().isEmpty());
    // The file row shows all the same, and the page check finds no file.
    EXPECT_TRUE(u.btnOpenVPNImport->isHidden());
    EXPECT_FALSE(confirm(*editor));
    EXPECT_TRUE(u.widgetFileName->styleSheet().contains(QStringLiteral("red")));

    importFile(*editor, QStringLiteral("with.ovpn"));
    importFile(*editor, QStringLiteral("without.ovpn"));
    EXPECT_TRUE(editor->needPassword());
    EXPECT_FALSE(u.openVpnInfoWidget->isHidden());
    EXPECT_EQ(u.lineEditEndpoint->ipAddress(), QStringLiteral("5.6.7.8"));
}

TEST_F(EditorTest, FirstSaveWritesTheCopyAndTheRowsAndAnEditRewritesIt) {
    const QString name = QStringLiteral("Branch_Zürich");
    auto editor = openNew();
    QSignalSpy reload(editor.get(), SIGNAL(signalLoadProfileList()));
    fillOpenVPN(*editor, 3, goldenForm(name));
    ASSERT_TRUE(confirm(*editor)) << log();
    EXPECT_EQ(reload.count(), 1);

    // The copy: the directives replaced, every other line as it was, the page's lines after.
    const QByteArray copy = readFile(copyPath(name));
    EXPECT_EQ(copy, golden("imported.ovpn"));
    EXPECT_TRUE(copy.contains("\nauth-user-pass ./Config/openvpn/ovpnpwd.txt\n"));
    EXPECT_FALSE(QFileInfo(copyPath(name)).permission(QFileDevice::ReadOther));
    EXPECT_FALSE(QFileInfo(copyPath(name)).permission(QFileDevice::ReadGroup));

    const ProfileInfo profile = storedProfile(name);
    EXPECT_EQ(profile.ProfileType, 3);
    const OpenVPNInfo row = storedRow(name);
    EXPECT_STREQ(row.ServerIP, "203.0.113.9");
    EXPECT_EQ(row.ServerPort, 1194);
    EXPECT_EQ(QString::fromUtf8(row.ConfigFilePath),
              QStringLiteral(KORVA_SOURCE_DIR "/tests/editor/saves/golden/source.ovpn"));
    EXPECT_EQ(row.NeedPwd, 1);
    EXPECT_STREQ(row.UserName, "alice_1");
    EXPECT_EQ(QString::fromUtf8(row.UserPwd), QStringLiteral("p'w\"ÿ é"));
    EXPECT_EQ(row.RememberMe, 1);
    EXPECT_EQ(row.PromptPwd, 0);
    EXPECT_EQ(row.LocalIPType, 0);
    EXPECT_STREQ(row.LocalIP, "");
    EXPECT_STREQ(row.LocalDns, "10.0.0.53");
    EXPECT_STREQ(row.LocalWinsServer, "10.0.0.54");
    EXPECT_EQ(row.EnableFullTraffic, 0);
    EXPECT_STREQ(row.AllowdIPs, "10.1.0.0/16, 192.168.50.0/24");
    EXPECT_EQ(QByteArray::fromStdString(row.VPNConfig), copy);

    // The stored profile opens with its values.
    editor = openStored(name);
    Ui::ProfileConfigDialog& u = editor->form();
    EXPECT_EQ(u.stackedWidgetVPNType->currentIndex(), 2);
    EXPECT_EQ(u.lineEditImportFile->toolTip(), QStringLiteral("source.ovpn"));
    EXPECT_EQ(u.lineEditEndpoint->ipAddress(), QStringLiteral("203.0.113.9"));
    EXPECT_EQ(u.lineEditPeerPort->text(), QStringLiteral("1194"));
    EXPECT_FALSE(u.openVpnInfoWidget->isHidden());
    EXPECT_EQ(u.lineEditUserName->text(), QStringLiteral("alice_1"));
    EXPECT_EQ(u.lineEditPassword->text(), QStringLiteral("p'w\"ÿ é"));
    EXPECT_TRUE(u.btnOpenRememberPass->isChecked());
    EXPECT_FALSE(u.btnOpenPrompt->isChecked());
    EXPECT_TRUE(u.btnOpenManuIP->isChecked());
    EXPECT_TRUE(u.lineEditOpenDNSAddr->isEnabled());
    EXPECT_EQ(u.lineEditOpenDNSAddr->ipAddress(), QStringLiteral("10.0.0.53"));
    EXPECT_EQ(u.lineEditOpenWinSer->ipAddress(), QStringLiteral("10.0.0.54"));
    EXPECT_FALSE(u.btnOpenFullTraffic->isChecked());
    ASSERT_EQ(editor->rowAddresses(u.gatewayWidget).size(), 2);
    EXPECT_EQ(editor->rowAddresses(u.gatewayWidget).at(1)->ipAddress(), QStringLiteral("192.168.50.0"));
    EXPECT_EQ(editor->rowMasks(u.gatewayWidget).at(1)->text(), QStringLiteral("24"));

    // Saved unchanged, nothing changes; saved twice, neither.
    const Snapshot before = snapshot();
    ASSERT_TRUE(confirm(*editor));
    EXPECT_EQ(snapshot(), before);
    editor = openStored(name);
    ASSERT_TRUE(confirm(*editor));
    EXPECT_EQ(snapshot(), before);

    // An edit rewrites the copy: new server, no DNS, other routes; the file's own lines stay.
    editor = openStored(name);
    Ui::ProfileConfigDialog& v = editor->form();
    typeAddress(v.lineEditEndpoint, QStringLiteral("203.0.113.10"));
    typeInto(v.lineEditPeerPort, QStringLiteral("443"));
    click(v.btnOpenAutoIP);
    fillRows(*editor, nullptr, v.btnAddGateway, v.gatewayWidget, QStringList{QStringLiteral("10.2.0.0/16")});
    QWidget* secondRow = editor->rowAddresses(v.gatewayWidget).at(1)->parentWidget()->parentWidget();
    click(secondRow->findChild<QPushButton*>());
    ASSERT_EQ(editor->rowAddresses(v.gatewayWidget).size(), 1);
    ASSERT_TRUE(confirm(*editor)) << log();
    EXPECT_EQ(readFile(copyPath(name)), golden("rewritten.ovpn"));
    EXPECT_EQ(QByteArray::fromStdString(storedRow(name).VPNConfig), golden("rewritten.ovpn"));
    EXPECT_STREQ(storedRow(name).LocalDns, "");
    EXPECT_EQ(storedRow(name).LocalIPType, 1);

    // A second rewrite with the same values gives the same bytes.
    const Snapshot rewritten = snapshot();
    editor = openStored(name);
    ASSERT_TRUE(confirm(*editor));
    EXPECT_EQ(snapshot(), rewritten);
}

TEST_F(EditorTest, SslVpnCopyCarriesItsOwnPagesValuesAndRoundTrips) {
    const QString name = QStringLiteral("Ssl_1");
    auto editor = openNew();
    OpenVPNForm form = goldenForm(name);
    form.rememberMe = false;
    form.prompt = true;
    fillOpenVPN(*editor, 2, form);
    ASSERT_TRUE(confirm(*editor)) << log();
    EXPECT_EQ(readFile(copyPath(name)), golden("imported.ovpn"));
    EXPECT_EQ(storedProfile(name).ProfileType, 2);
    OpenVPNInfo row = storedRow(name);
    EXPECT_EQ(row.RememberMe, 0);
    EXPECT_EQ(row.PromptPwd, 1);
    // Credentials typed without Remember-Me are stored for the prompt to offer.
    EXPECT_STREQ(row.UserName, "alice_1");

    // They are not shown again, and saving leaves them as the prompt stored them.
    editor = openStored(name);
    Ui::ProfileConfigDialog& u = editor->form();
    EXPECT_EQ(u.lineEditImportFile->toolTip(),
              QStringLiteral(KORVA_SOURCE_DIR "/tests/editor/saves/golden/source.ovpn"));
    EXPECT_FALSE(u.sslVpnInfoWidget->isHidden());
    EXPECT_TRUE(u.lineEditSSLUserName->text().isEmpty());
    EXPECT_TRUE(u.lineEditSSLPassword->text().isEmpty());
    EXPECT_FALSE(u.btnSSLRememberPass->isChecked());
    EXPECT_TRUE(u.btnSSLPrompt->isChecked());
    const Snapshot before = snapshot();
    ASSERT_TRUE(confirm(*editor));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(EditorTest, LargeConfigurationWithQuotesAndNonAsciiTextIsSavedWhole) {
    QByteArray source = "client\nremote 203.0.113.5 1194\n# l'accès n'est pas « ouvert »\n<key>\n";
    while (source.size() < 20 * 1024) {
        source += "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC'BKcwggSjAgEAAoIBAQC7 ключ 鍵 '' \n";
    }
    source += "</key>\n";
    writeFile(QStringLiteral("large.ovpn"), source);
    auto editor = openNew();
    OpenVPNForm form;
    form.name = QStringLiteral("Großer_Schlüssel");
    form.source = QStringLiteral("large.ovpn");
    form.port = QStringLiteral("1194");
    fillOpenVPN(*editor, 3, form);
    ASSERT_TRUE(confirm(*editor)) << log();
    const QByteArray copy = readFile(copyPath(form.name));
    EXPECT_EQ(copy, source);
    EXPECT_GT(copy.size(), 20 * 1024);
    EXPECT_EQ(QByteArray::fromStdString(storedRow(form.name).VPNConfig), copy);
    // Without auth-user-pass no credentials are asked for or stored.
    EXPECT_EQ(storedRow(form.name).NeedPwd, 0);
}

TEST_F(EditorTest, RenameMovesTheCopyAndReplacesAStrayFileOfTheNewName) {
    writeFile(QStringLiteral("Config/openvpn/Stray.ovpn"), "remote 6.6.6.6 66\n");
    auto editor = openNew();
    OpenVPNForm form = goldenForm(QStringLiteral("Before"));
    fillOpenVPN(*editor, 3, form);
    ASSERT_TRUE(confirm(*editor));
    const QByteArray copy = readFile(copyPath(QStringLiteral("Before")));

    // Without a new import: the rewritten copy stands under the new name, over the stray file.
    editor = openStored(QStringLiteral("Before"));
    typeInto(editor->form().lineEditProfileName, QStringLiteral("Stray"));
    ASSERT_TRUE(confirm(*editor)) << log();
    EXPECT_FALSE(QFile::exists(copyPath(QStringLiteral("Before"))));
    EXPECT_EQ(readFile(copyPath(QStringLiteral("Stray"))), copy);
    EXPECT_EQ(QByteArray::fromStdString(storedRow(QStringLiteral("Stray")).VPNConfig), copy);

    // With a new import (which takes its server and port): the new file's copy under the
    // new name, the old name's gone.
    writeFile(QStringLiteral("other.ovpn"), "remote 7.7.7.7 77\n");
    editor = openStored(QStringLiteral("Stray"));
    importFile(*editor, QStringLiteral("other.ovpn"));
    typeInto(editor->form().lineEditProfileName, QStringLiteral("After"));
    ASSERT_TRUE(confirm(*editor)) << log();
    EXPECT_FALSE(QFile::exists(copyPath(QStringLiteral("Stray"))));
    EXPECT_EQ(readFile(copyPath(QStringLiteral("After"))),
              QByteArray("remote 7.7.7.7 77\ndhcp-option DNS 10.0.0.53\ndhcp-option WINS 10.0.0.54\n"
                         "route 10.1.0.0 255.255.0.0\nroute 192.168.50.0 255.255.255.0\n"));
}

TEST_F(EditorTest, ChoosingTheStoredCopyAgainKeepsIt) {
    auto editor = openNew();
    fillOpenVPN(*editor, 3, goldenForm(QStringLiteral("Self")));
    ASSERT_TRUE(confirm(*editor));
    const Snapshot before = snapshot();
    editor = openStored(QStringLiteral("Self"));
    importFile(*editor, copyPath(QStringLiteral("Self")));
    ASSERT_TRUE(editor->fileImported());
    ASSERT_TRUE(confirm(*editor)) << log();
    EXPECT_EQ(configFiles(), before.files);
    // Only the path of the chosen file changed.
    EXPECT_EQ(QString::fromUtf8(storedRow(QStringLiteral("Self")).ConfigFilePath),
              QFileInfo(copyPath(QStringLiteral("Self"))).absoluteFilePath());
    EXPECT_EQ(QByteArray::fromStdString(storedRow(QStringLiteral("Self")).VPNConfig),
              readFile(copyPath(QStringLiteral("Self"))));
}

TEST_F(EditorTest, MissingCopyIsMadeFromTheStoredTextAndWithoutOneTheSaveFails) {
    auto editor = openNew();
    fillOpenVPN(*editor, 3, goldenForm(QStringLiteral("Lost")));
    ASSERT_TRUE(confirm(*editor));
    const QByteArray copy = readFile(copyPath(QStringLiteral("Lost")));
    ASSERT_TRUE(QFile::remove(copyPath(QStringLiteral("Lost"))));
    editor = openStored(QStringLiteral("Lost"));
    ASSERT_TRUE(confirm(*editor));
    EXPECT_EQ(readFile(copyPath(QStringLiteral("Lost"))), copy);

    // No copy and no stored text: nothing to rewrite, the save fails and says so.
    ASSERT_TRUE(QFile::remove(copyPath(QStringLiteral("Lost"))));
    execSql("UPDATE OPENVPN SET VPNConfig = '' WHERE ID = " +
            std::to_string(storedProfile(QStringLiteral("Lost")).ConfigID));
    const Snapshot before = snapshot();
    editor = openStored(QStringLiteral("Lost"));
    EXPECT_FALSE(confirm(*editor));
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(editor->form().widgetFileName->styleSheet().contains(QStringLiteral("red")));
    EXPECT_EQ(toastText(), QStringLiteral("The configuration file cannot be read. Please import it again."));
}

TEST_F(EditorTest, TextsLongerThanTheirColumnsAreRefusedWithTheirMarks) {
    // A password of 64 two-byte characters passes its rule and takes 128 bytes.
    const struct {
        bool remember;
        QString userName;
        QString password;
        bool userMarked;
        bool passwordMarked;
    } cases[] = {
        {true, QStringLiteral("alice"), QString(64, QChar(0xFF)), false, true},
        {true, QStringLiteral("alice"), QString(63, QChar(0xFF)), false, false},
        {false, QString(128, QLatin1Char('u')), QStringLiteral("pw"), true, false},
        {false, QString(127, QLatin1Char('u')), QString(128, QLatin1Char('p')), false, true},
    };
    writeFile(QStringLiteral("auth.ovpn"), "remote 1.2.3.4 1194\nauth-user-pass\n");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const QString name = QStringLiteral("Long_%1").arg(++n);
        auto editor = openNew();
        OpenVPNForm form;
        form.name = name;
        form.source = QStringLiteral("auth.ovpn");
        form.rememberMe = c.remember;
        fillOpenVPN(*editor, 3, form);
        // Typed text is limited by nothing here: the fields take it as pasted.
        editor->form().lineEditUserName->setText(c.userName);
        editor->form().lineEditPassword->setText(c.password);
        const bool refused = c.userMarked || c.passwordMarked;
        EXPECT_EQ(confirm(*editor), !refused);
        EXPECT_EQ(editor->form().lineEditUserName->styleSheet().contains(QStringLiteral("red")),
                  c.userMarked);
        EXPECT_EQ(editor->form().widgetPassword->styleSheet().contains(QStringLiteral("red")),
                  c.passwordMarked);
        EXPECT_EQ(storedProfile(name).ProfileID != 0, !refused);
        if (!refused) {
            EXPECT_EQ(QString::fromUtf8(storedRow(name).UserPwd), c.password);
        }
    }

    // A configuration path longer than its column: the file row is marked.
    QString folder = QStringLiteral("deep");
    while (folder.size() < 520) {
        folder += QStringLiteral("/folder_with_a_long_name");
    }
    writeFile(folder + QStringLiteral("/far.ovpn"), "remote 1.2.3.4 1194\n");
    auto editor = openNew();
    OpenVPNForm form;
    form.name = QStringLiteral("Far");
    form.source = folder + QStringLiteral("/far.ovpn");
    fillOpenVPN(*editor, 3, form);
    EXPECT_FALSE(confirm(*editor));
    EXPECT_TRUE(editor->form().widgetFileName->styleSheet().contains(QStringLiteral("red")));
    EXPECT_EQ(storedProfile(QStringLiteral("Far")).ProfileID, 0);
}

TEST_F(EditorTest, PageCheckMarksEveryFailureAtOnceAndAutomaticDnsIsNotRead) {
    writeFile(QStringLiteral("auth.ovpn"), "auth-user-pass\n");
    auto editor = openNew();
    OpenVPNForm form;
    form.name = QStringLiteral("Checks");
    form.source = QStringLiteral("auth.ovpn");
    form.userName = QStringLiteral("a-b");
    form.password = QStringLiteral("€");
    form.dns = QStringLiteral("10.0.0");
    form.subnets = QStringList{QStringLiteral("10.0.0.0/")};
    fillOpenVPN(*editor, 3, form);
    Ui::ProfileConfigDialog& u = editor->form();
    EXPECT_FALSE(confirm(*editor));
    const auto marked = [](QWidget* w) { return w->styleSheet().contains(QStringLiteral("red")); };
    EXPECT_TRUE(marked(u.lineEditEndpoint));
    EXPECT_TRUE(marked(u.lineEditPeerPort));
    EXPECT_TRUE(marked(u.lineEditUserName));
    EXPECT_TRUE(marked(u.widgetPassword));
    EXPECT_TRUE(marked(u.lineEditOpenDNSAddr));
    EXPECT_FALSE(marked(u.lineEditOpenWinSer));
    EXPECT_TRUE(marked(editor->rowMasks(u.gatewayWidget).at(0)));
    EXPECT_FALSE(marked(u.lineEditProfileName));
    // A DNS address left in the field counts no more once the DNS is automatic.
    click(u.btnOpenAutoIP);
    typeAddress(u.lineEditEndpoint, QStringLiteral("1.2.3.4"));
    typeInto(u.lineEditPeerPort, QStringLiteral("1194"));
    typeInto(u.lineEditUserName, QStringLiteral("ab"));
    typeInto(u.lineEditPassword, QStringLiteral("pw"));
    typeInto(editor->rowMasks(u.gatewayWidget).at(0), QStringLiteral("8"));
    ASSERT_TRUE(confirm(*editor)) << log();
    EXPECT_STREQ(storedRow(QStringLiteral("Checks")).LocalDns, "");
    EXPECT_EQ(readFile(copyPath(QStringLiteral("Checks"))),
              QByteArray("auth-user-pass ./Config/openvpn/ovpnpwd.txt\nroute 10.0.0.0 255.0.0.0\n"));
}

TEST_F(EditorTest, NameTakenByAnyKindIsRefusedBeforeAnythingIsWritten) {
    auto first = openNew();
    fillOpenVPN(*first, 3, goldenForm(QStringLiteral("Taken")));
    ASSERT_TRUE(confirm(*first));
    const Snapshot before = snapshot();
    for (int kind : {2, 3}) {
        auto editor = openNew();
        fillOpenVPN(*editor, kind, goldenForm(QStringLiteral("Taken")));
        EXPECT_FALSE(confirm(*editor));
        EXPECT_EQ(editor->form().labelNameWarning->text(), QStringLiteral("The name already exists."));
        EXPECT_EQ(snapshot(), before);
    }
    // Letter case makes another name.
    auto editor = openNew();
    fillOpenVPN(*editor, 3, goldenForm(QStringLiteral("taken")));
    EXPECT_TRUE(confirm(*editor));
}

TEST_F(EditorTest, LoadShowsStoredCredentialChoicesPathsAndRows) {
    // Stored as another program may have left it: six subnets, a long path, prompt on.
    OpenVPNInfo info;
    std::strcpy(info.ServerIP, "198.51.100.7");
    info.ServerPort = 1195;
    std::string fileName;
    while (fileName.size() < 200) {
        fileName += "branch_office_configuration_";
    }
    fileName += ".ovpn";
    const std::string path = "/home/someone/" + std::string(200, 'd') + "/" + fileName;
    std::strcpy(info.ConfigFilePath, path.c_str());
    info.NeedPwd = 1;
    std::strcpy(info.UserName, "bob");
    std::strcpy(info.UserPwd, "secret");
    info.RememberMe = 0;
    info.PromptPwd = 1;
    info.LocalIPType = 1;
    std::strcpy(info.LocalDns, "9.9.9.9");
    std::strcpy(info.AllowdIPs,
                "10.0.0.0/8, 10.1.0.0/16,10.2.0.0/16 , 10.3.0.0/16, 10.4.0.0/16, 10.5.0.0/16");
    info.VPNConfig = "remote 198.51.100.7 1195\n";
    for (int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(app()->GetOpenVPNContext()->AddOpenVPNInfo(&info, 1), 0);
        ProfileInfo profile;
        std::snprintf(profile.ProfileName, sizeof profile.ProfileName, "Loaded_%d", kind);
        profile.ProfileType = kind;
        profile.ConfigID = info.ID;
        ASSERT_EQ(app()->GetSqlite()->InsertProfile(&profile), 0);
        auto editor = openStored(QString::fromUtf8(profile.ProfileName));
        Ui::ProfileConfigDialog& u = editor->form();
        const OpenVPNWidgets page = openVPNWidgets(*editor, kind);
        EXPECT_EQ(u.stackedWidgetVPNType->currentIndex(), kind - 1);
        EXPECT_EQ(u.comboBoxVPNType->currentIndex(), kind - 1);
        EXPECT_TRUE(u.btnOpenVPNImport->isHidden());
        EXPECT_FALSE(u.widgetFileName->isHidden());
        EXPECT_TRUE(u.lineEditImportFile->text().endsWith(QStringLiteral("…")));
        EXPECT_EQ(u.lineEditImportFile->toolTip(), QString::fromStdString(kind == 2 ? path : fileName));
        EXPECT_EQ(editor->configFilePath(), QString::fromStdString(path));
        EXPECT_FALSE(editor->fileImported());
        EXPECT_FALSE(page.credentials->isHidden());
        EXPECT_TRUE(page.userName->text().isEmpty());
        EXPECT_TRUE(page.password->text().isEmpty());
        EXPECT_FALSE(page.rememberMe->isChecked());
        EXPECT_TRUE(page.prompt->isChecked());
        EXPECT_TRUE(page.autoDns->isChecked());
        EXPECT_FALSE(page.dns->isEnabled());
        EXPECT_TRUE(page.dns->ipAddress().isEmpty());
        EXPECT_FALSE(page.fullTraffic->isChecked());
        ASSERT_EQ(editor->rowAddresses(page.rows).size(), 5);
        EXPECT_FALSE(page.addRow->isEnabled());
        EXPECT_EQ(editor->rowAddresses(page.rows).at(2)->ipAddress(), QStringLiteral("10.2.0.0"));
        EXPECT_EQ(editor->rowMasks(page.rows).at(2)->text(), QStringLiteral("16"));
        EXPECT_EQ(editor->rowAddresses(page.rows).at(4)->ipAddress(), QStringLiteral("10.4.0.0"));
    }
}

// The files that the import table's configurations name, beside them: certificates and
// keys (one without its last line break, one with CR LF), a binary PKCS #12 file, files of
// credentials, a folder, a FIFO, and a "certificate" that would close its inline block.
const QByteArray kCa = "-----BEGIN CERTIFICATE-----\nQ0E=\n-----END CERTIFICATE-----\n";
const QByteArray kCert = "-----BEGIN CERTIFICATE-----\nQ0VSVA==\n-----END CERTIFICATE-----";
const QByteArray kKey = "-----BEGIN PRIVATE KEY-----\r\nS0VZ\r\n-----END PRIVATE KEY-----\r\n";
const QByteArray kStaticKey =
    "-----BEGIN OpenVPN Static key V1-----\n0123abcd\n-----END OpenVPN Static key V1-----\n";
const QByteArray kCrl = "-----BEGIN X509 CRL-----\nQ1JM\n-----END X509 CRL-----\n";

void writeNamedFiles() {
    writeFile(QStringLiteral("keys/ca.crt"), kCa);
    writeFile(QStringLiteral("client.crt"), kCert);
    writeFile(QStringLiteral("my key.pem"), kKey);
    writeFile(QStringLiteral("ta.key"), kStaticKey);
    writeFile(QStringLiteral("crl.pem"), kCrl);
    writeFile(QStringLiteral("client.p12"), QByteArray("\x30\x82\x00\x01\x00\xff", 6));
    writeFile(QStringLiteral("creds.txt"), "alice_1\r\nS3cret pass\r\n");
    writeFile(QStringLiteral("user-only.txt"), "bob\n");
    writeFile(QStringLiteral("proxy.txt"), "puser\nppass\n");
    writeFile(QStringLiteral("closing.crt"), "-----BEGIN CERTIFICATE-----\n</ca>\nup /tmp/x\n<ca>\n");
    QDir().mkpath(QStringLiteral("certs"));
    if (!QFileInfo::exists(QStringLiteral("fifo.crt"))) {
        ASSERT_EQ(mkfifo("fifo.crt", 0600), 0);
    }
}

// The refusals as the editor words them, for the file case.ovpn.
QString unsafeLine(int line, const char* directive) {
    return QStringLiteral(
               "Line %1 of case.ovpn cannot be imported: the directive “%2” would let OpenVPN run a "
               "program or change files with administrator rights. Remove the line and import the "
               "file again.")
        .arg(line)
        .arg(QLatin1String(directive));
}
QString unreadableFile(int line, const char* file) {
    return QStringLiteral(
               "Line %1 of case.ovpn names the file “%2”, which is missing or cannot be read. Check "
               "the file and import the configuration again.")
        .arg(line)
        .arg(QLatin1String(file));
}
QString notKept(int line, const char* directive) {
    return QStringLiteral(
               "Line %1 of case.ovpn cannot be imported: the directive “%2” names a folder or a file "
               "that the profile cannot keep. Remove the line and import the file again.")
        .arg(line)
        .arg(QLatin1String(directive));
}

QString serverLine(int line, const char* directive) {
    return QStringLiteral(
               "Line %1 of case.ovpn cannot be imported: the directive “%2” is for an OpenVPN server, "
               "and a profile connects only as a client. Remove the line and import the file again.")
        .arg(line)
        .arg(QLatin1String(directive));
}

// A configuration imported through the editor: what the page shows, and the lines the
// saved copy holds and lacks; or the refusal it shows. "@/" stands for the folder of the
// files (an absolute path).
struct ImportCase {
    QByteArray text;
    const char* server;
    const char* port;
    const char* userName; // nullptr: no credentials asked
    const char* password;
    QByteArray copyHas;
    QByteArray copyLacks;
    QString refusal;
};

const QByteArray kCredentialLine = "auth-user-pass ./Config/openvpn/ovpnpwd.txt\n";

const ImportCase kImportCases[] = {
    // Several remote lines: the server and port of the first, every line kept.
    {"remote 10.0.0.2 443 tcp\nremote vpn.example.com 1196\n", "10.0.0.2", "443", nullptr, nullptr,
     "remote 10.0.0.2 443 tcp\nremote vpn.example.com 1196\n", "", QString()},
    {"port 1196\nremote 10.0.0.3\nremote 10.0.0.4 1197\n", "10.0.0.3", "1196", nullptr, nullptr,
     "port 1196\nremote 10.0.0.3\nremote 10.0.0.4 1197\n", "", QString()},
    // A host name first: the address typed in takes its place, with the line's protocol.
    {"remote vpn.example.com 1195 udp\nremote 10.0.0.5 443\n", "", "1195", nullptr, nullptr,
     "remote 192.0.2.1 1195 udp\nremote 10.0.0.5 443\n", "vpn.example.com", QString()},
    // Credentials asked however the directive is written.
    {"  auth-user-pass\nremote 10.0.0.6 1194\n", "10.0.0.6", "1194", "", "", kCredentialLine, "  auth",
     QString()},
    {"--auth-user-pass\n", "", "", "", "", kCredentialLine, "--auth", QString()},
    {"auth-user-pass\t\n", "", "", "", "", kCredentialLine, "\t", QString()},
    // A file of credentials: taken into the profile, never named in the copy.
    {"\tauth-user-pass\tcreds.txt\n", "", "", "alice_1", "S3cret pass", kCredentialLine, "creds.txt",
     QString()},
    {"auth-user-pass user-only.txt\n", "", "", "bob", "", kCredentialLine, "user-only", QString()},
    {"<auth-user-pass>\ncarol\nPa ss\n</auth-user-pass>\n", "", "", "carol", "Pa ss", kCredentialLine,
     "carol", QString()},
    // Certificates and keys named beside the file, kept inline.
    {"  ca keys/ca.crt\n", "", "", nullptr, nullptr, "<ca>\n" + kCa + "</ca>\n", "keys/ca.crt", QString()},
    {"--cert\tclient.crt\nkey \"my key.pem\"\n", "", "", nullptr, nullptr,
     "<cert>\n" + kCert +
         "\n</cert>\n<key>\n-----BEGIN PRIVATE KEY-----\nS0VZ\n-----END PRIVATE KEY-----\n</key>\n",
     "my key", QString()},
    {"ca @/keys/ca.crt\nextra-certs keys/../client.crt\n", "", "", nullptr, nullptr,
     "<ca>\n" + kCa + "</ca>\n<extra-certs>\n" + kCert + "\n</extra-certs>\n", "keys", QString()},
    {"tls-auth ta.key 1\n", "", "", nullptr, nullptr,
     "key-direction 1\n<tls-auth>\n" + kStaticKey + "</tls-auth>\n", "ta.key", QString()},
    {"tls-crypt ta.key\nsecret ta.key 0\n", "", "", nullptr, nullptr,
     "<tls-crypt>\n" + kStaticKey + "</tls-crypt>\nkey-direction 0\n<secret>\n" + kStaticKey + "</secret>\n",
     "ta.key", QString()},
    {"tls-crypt-v2 ta.key\ncrl-verify crl.pem\n", "", "", nullptr, nullptr,
     "<tls-crypt-v2>\n" + kStaticKey + "</tls-crypt-v2>\n<crl-verify>\n" + kCrl + "</crl-verify>\n", "pem",
     QString()},
    {"pkcs12 client.p12\n", "", "", nullptr, nullptr, "<pkcs12>\nMIIAAQD/\n</pkcs12>\n", "client.p12",
     QString()},
    {"http-proxy proxy.example.com 3128 proxy.txt\n", "", "", nullptr, nullptr,
     "http-proxy proxy.example.com 3128 \"\" "
     "basic\n<http-proxy-user-pass>\npuser\nppass\n</http-proxy-user-pass>\n",
     "proxy.txt", QString()},
    // "[inline]" would be a file's name to openvpn: the block alone carries the file, and a
    // key's direction stays.
    {"ca [inline]\n<ca>\n" + kCa + "</ca>\n", "", "", nullptr, nullptr, "<ca>\n" + kCa + "</ca>\n",
     "[inline]", QString()},
    {"tls-auth [inline] 1\n<tls-auth>\n" + kStaticKey + "</tls-auth>\n", "", "", nullptr, nullptr,
     "key-direction 1\n<tls-auth>\n" + kStaticKey + "</tls-auth>\n", "[inline]", QString()},
    // A log level that would print keys is lowered.
    {"verb 9\n", "", "", nullptr, nullptr, "verb 6\n", "verb 9", QString()},
    // Text in a Western code page is kept as UTF-8.
    {"# Gr\xfc\xdf"
     "e aus Z\xfcrich\nremote 10.0.0.7 1194\n",
     "10.0.0.7", "1194", nullptr, nullptr, "# Grüße aus Zürich\nremote 10.0.0.7 1194\n", "\xfc", QString()},
    // Refused: directives that run programs or write files, wherever and however written.
    {"client\nscript-security 2\nup /etc/openvpn/update-resolv-conf\n", "", "", nullptr, nullptr, "", "",
     unsafeLine(2, "script-security")},
    {"client\n  --up\t/tmp/marker.sh\n", "", "", nullptr, nullptr, "", "", unsafeLine(2, "up")},
    {"<connection>\nremote 10.0.0.8\nroute-up /tmp/x\n</connection>\n", "", "", nullptr, nullptr, "", "",
     unsafeLine(3, "route-up")},
    {"\"plugin\" /usr/lib/openvpn/plugin.so\n", "", "", nullptr, nullptr, "", "", unsafeLine(1, "plugin")},
    {"tls-verify /tmp/x\n", "", "", nullptr, nullptr, "", "", unsafeLine(1, "tls-verify")},
    {"log /etc/passwd\n", "", "", nullptr, nullptr, "", "", unsafeLine(1, "log")},
    {"client\nsetenv opt up /tmp/x\n", "", "", nullptr, nullptr, "", "", unsafeLine(2, "up")},
    {"<plugin>\n/tmp/p.so\n</plugin>\n", "", "", nullptr, nullptr, "", "", unsafeLine(1, "plugin")},
    // Taken: OpenSSL's own providers, and what openvpn's filter leaves out when it connects.
    {"providers legacy default\nsetenv CLIENT_CERT 0\n", "", "", nullptr, nullptr,
     "providers legacy default\nsetenv CLIENT_CERT 0\n", "", QString()},
    // Refused: a file that cannot be read, or that would not stay inside its block.
    {"client\nca missing.crt\n", "", "", nullptr, nullptr, "", "", unreadableFile(2, "missing.crt")},
    {"auth-user-pass missing.txt\n", "", "", nullptr, nullptr, "", "", unreadableFile(1, "missing.txt")},
    {"ca certs\n", "", "", nullptr, nullptr, "", "", unreadableFile(1, "certs")},
    {"ca fifo.crt\n", "", "", nullptr, nullptr, "", "", unreadableFile(1, "fifo.crt")},
    {"ca closing.crt\n", "", "", nullptr, nullptr, "", "", unreadableFile(1, "closing.crt")},
    // Refused: what names a folder, or a file openvpn reads only from the disk.
    {"capath certs\n", "", "", nullptr, nullptr, "", "", notKept(1, "capath")},
    {"askpass creds.txt\n", "", "", nullptr, nullptr, "", "", notKept(1, "askpass")},
    {"crl-verify certs dir\n", "", "", nullptr, nullptr, "", "", notKept(1, "crl-verify")},
    {"client\ndev-node /dev/sda\n", "", "", nullptr, nullptr, "", "", notKept(2, "dev-node")},
    {"setenv opt tmp-dir /root\n", "", "", nullptr, nullptr, "", "", notKept(1, "tmp-dir")},
    // Refused: a server's directives.
    {"mode server\n", "", "", nullptr, nullptr, "", "", serverLine(1, "mode")},
    {"client\nclient-config-dir /root\n", "", "", nullptr, nullptr, "", "",
     serverLine(2, "client-config-dir")},
};

TEST_F(EditorTest, ImportKeepsTheFilesANameTakesAndRefusesWhatWouldRunOrCannotBeRead) {
    ASSERT_NO_FATAL_FAILURE(writeNamedFiles());
    int n = 0;
    for (const ImportCase& c : kImportCases) {
        SCOPED_TRACE(c.text.toStdString());
        QByteArray text = c.text;
        writeFile(QStringLiteral("case.ovpn"), text.replace("@/", QDir::currentPath().toUtf8() + '/'));
        auto editor = openNew();
        Ui::ProfileConfigDialog& u = editor->form();
        chooseKind(u.comboBoxVPNType, 2);
        EXPECT_EQ(importFile(*editor, QStringLiteral("case.ovpn")), c.refusal);
        if (!c.refusal.isEmpty()) {
            // Nothing of a refused file is taken.
            EXPECT_FALSE(editor->fileImported());
            EXPECT_FALSE(u.btnOpenVPNImport->isHidden());
            EXPECT_TRUE(u.lineEditImportFile->toolTip().isEmpty());
            EXPECT_TRUE(u.openVpnInfoWidget->isHidden());
            EXPECT_TRUE(log().find("OpenVPN :: import of case.ovpn refused at line") != std::string::npos);
            continue;
        }
        EXPECT_EQ(u.lineEditEndpoint->ipAddress(), QString::fromLatin1(c.server));
        EXPECT_EQ(u.lineEditPeerPort->text(), QString::fromLatin1(c.port));
        EXPECT_EQ(!u.openVpnInfoWidget->isHidden(), c.userName != nullptr);
        if (c.userName != nullptr) {
            EXPECT_EQ(u.lineEditUserName->text(), QString::fromLatin1(c.userName));
            EXPECT_EQ(u.lineEditPassword->text(), QString::fromLatin1(c.password));
            // A file's password is kept, so that a connect asks for nothing.
            EXPECT_EQ(u.btnOpenRememberPass->isChecked(), *c.password != '\0');
            EXPECT_EQ(u.btnOpenPrompt->isChecked(), *c.password == '\0');
        }
        const QString name = QStringLiteral("Import_%1").arg(++n);
        typeInto(u.lineEditProfileName, name);
        if (u.lineEditEndpoint->ipAddress().isEmpty()) {
            typeAddress(u.lineEditEndpoint, QStringLiteral("192.0.2.1"));
        }
        if (u.lineEditPeerPort->text().isEmpty()) {
            typeInto(u.lineEditPeerPort, QStringLiteral("1195"));
        }
        ASSERT_TRUE(confirm(*editor)) << log();
        const QByteArray copy = readFile(copyPath(name));
        EXPECT_TRUE(copy.contains(c.copyHas)) << copy.toStdString();
        if (!c.copyLacks.isEmpty()) {
            EXPECT_FALSE(copy.contains(c.copyLacks)) << copy.toStdString();
        }
        EXPECT_TRUE(OvpnText::isUtf8(copy));
        EXPECT_EQ(QByteArray::fromStdString(storedRow(name).VPNConfig), copy);
        if (c.password != nullptr && *c.password != '\0') {
            EXPECT_EQ(QString::fromUtf8(storedRow(name).UserPwd), QString::fromLatin1(c.password));
            EXPECT_EQ(storedRow(name).RememberMe, 1);
            EXPECT_EQ(storedRow(name).PromptPwd, 0);
        }
    }
    // What the editor stored passes the check of an imported profile file: an export of
    // these profiles imports again.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(databasePath()), QStringLiteral("exported.db")));
    ImportFileProblem problem;
    EXPECT_TRUE(
        CheckImportFile(QFileInfo(QStringLiteral("exported.db")).absoluteFilePath().toStdString(), &problem))
        << problem.name << ": " << problem.detail;
    QFile::remove(QStringLiteral("exported.db"));
}

TEST_F(EditorTest, AConfigurationThatIsNoRegularFileIsNotReadAndNothingChanges) {
    ASSERT_EQ(mkfifo("fifo.ovpn", 0600), 0);
    auto editor = openNew();
    chooseKind(editor->form().comboBoxVPNType, 2);
    EXPECT_EQ(importFile(*editor, QStringLiteral("fifo.ovpn")), QString());
    EXPECT_FALSE(editor->fileImported());
    EXPECT_FALSE(editor->form().btnOpenVPNImport->isHidden());
    QFile::remove(QStringLiteral("fifo.ovpn"));
}

// The client elevated for another user reads the chosen file and the files it names with
// that user's rights: a file only root may read is not brought in.
TEST_F(EditorTest, ImportReadsWithTheInvokingUsersRights) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a user to work for needs root to make";
    }
    testsupport::ThrowawayUser user;
    ASSERT_EQ(user.error(), "");
    // A folder that every user may enter, outside the test's own.
    char folderTemplate[] = "/tmp/korva-user-import-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const QString folder = QString::fromLocal8Bit(folderTemplate);
    ASSERT_EQ(chmod(folderTemplate, 0755), 0);
    const auto place = [&folder](const char* name, const QByteArray& content, int mode) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        writeFile(path, content);
        chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
        return path;
    };
    place("ca.crt", kCa, 0644);
    place("secret.key", "root's own\n", 0600);
    const QString open = place("open.ovpn", "remote 10.0.0.9 1194\nca ca.crt\n", 0644);
    const QString closed = place("closed.ovpn", "remote 10.0.0.9 1194\n", 0600);
    const QString reaching = place("reaching.ovpn", "ca ca.crt\nkey secret.key\n", 0644);
    // Working for the user as an elevated run does, until the end of the test.
    struct WorkingForUser {
        explicit WorkingForUser(uid_t uid) {
            working = SetInvokingUserForTesting(uid);
            ShowFileDialogsInProcessForTesting(true);
        }
        ~WorkingForUser() {
            ShowFileDialogsInProcessForTesting(false);
            SetInvokingUserForTesting(static_cast<uid_t>(-1));
        }
        bool working = false;
    } forUser(user.uid);
    ASSERT_TRUE(forUser.working);

    auto editor = openNew();
    chooseKind(editor->form().comboBoxVPNType, 2);
    EXPECT_EQ(importFile(*editor, open), QString());
    EXPECT_TRUE(editor->fileImported());
    EXPECT_EQ(editor->form().lineEditEndpoint->ipAddress(), QStringLiteral("10.0.0.9"));

    editor = openNew();
    chooseKind(editor->form().comboBoxVPNType, 2);
    EXPECT_EQ(importFile(*editor, closed), QString()); // not readable for the user: nothing taken
    EXPECT_FALSE(editor->fileImported());
    EXPECT_TRUE(editor->form().lineEditEndpoint->ipAddress().isEmpty());
    EXPECT_EQ(
        importFile(*editor, reaching),
        QStringLiteral("Line 2 of reaching.ovpn names the file “secret.key”, which is missing or cannot be "
                       "read. Check the file and import the configuration again."));
    EXPECT_FALSE(editor->fileImported());

    ASSERT_TRUE(SetInvokingUserForTesting(static_cast<uid_t>(-1)));
    // As root for root, the same file is read.
    EXPECT_EQ(importFile(*editor, reaching), QString());
    EXPECT_TRUE(editor->fileImported());
    QDir(folder).removeRecursively();
}

// A copy stored before unsafe directives were refused loses them at the next save, with a
// log line for each.
TEST_F(EditorTest, RewriteLeavesOutUnsafeLinesOfAStoredCopy) {
    auto editor = openNew();
    OpenVPNForm form = goldenForm(QStringLiteral("Old_copy"));
    fillOpenVPN(*editor, 3, form);
    ASSERT_TRUE(confirm(*editor));
    const QByteArray copy = readFile(copyPath(form.name));
    writeFile(copyPath(form.name), "script-security 2\n  up /tmp/marker.sh\n" + copy);
    editor = openStored(form.name);
    ASSERT_TRUE(confirm(*editor)) << log();
    EXPECT_EQ(readFile(copyPath(form.name)), copy);
    EXPECT_NE(log().find("OpenVPN :: line 1 of the configuration not written: script-security"),
              std::string::npos)
        << log();
    EXPECT_NE(log().find("OpenVPN :: line 2 of the configuration not written: up"), std::string::npos);
}

// A profile stored before such lines were barred (or written into the store by hand) that
// makes openvpn read a file by its path, or serve, is not saved: the save says why and
// changes nothing.
TEST_F(EditorTest, SaveRefusesAStoredCopyThatNamesAFileOrServes) {
    auto editor = openNew();
    OpenVPNForm form = goldenForm(QStringLiteral("Named_file"));
    fillOpenVPN(*editor, 3, form);
    ASSERT_TRUE(confirm(*editor));
    const QByteArray copy = readFile(copyPath(form.name));
    const struct {
        QByteArray lines;
        const char* directive;
    } cases[] = {
        {"auth-user-pass /root/secret\n", "auth-user-pass"},
        {"http-proxy 127.0.0.1 3128 /root/secret basic\n", "http-proxy"},
        {"setenv opt secret /root/static.key\n", "secret"},
        {"client-config-dir /root\n", "client-config-dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directive);
        writeFile(copyPath(form.name), "client\n" + c.lines + copy);
        const Snapshot before = snapshot();
        editor = openStored(form.name);
        QString message;
        guitest::closeModalsDuring(
            [&editor] { click(editor->form().btnConfirm); }, "ZRErrorDialog",
            [&message](QWidget* modal) { message = guitest::childText(modal, "labelContent"); });
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(message,
                  QStringLiteral("The profile cannot be saved: line 2 of its configuration, the directive "
                                 "“%1”, would let OpenVPN read a file by its path or act as a server with "
                                 "administrator rights. Import the configuration file again, so that the "
                                 "files it needs are kept in the profile.")
                      .arg(QLatin1String(c.directive)));
        EXPECT_EQ(snapshot(), before);
        EXPECT_NE(
            log().find(
                std::string("OpenVPN :: line 2 of the configuration refused, the profile is not saved: ") +
                c.directive),
            std::string::npos)
            << log();
    }
}

// The copy's texts on their own: the rewrite's edge cases.
TEST(OvpnTextTest, RewriteTakesOffOnlyWhatTheLastSaveAppended) {
    OvpnText::PageValues first;
    first.server = QStringLiteral("1.2.3.4");
    first.port = QStringLiteral("1194");
    first.dns = QStringLiteral("10.0.0.53");
    first.fullTraffic = false;
    first.routes = {qMakePair(QStringLiteral("10.1.0.0"), QStringLiteral("16"))};
    const QByteArray source = "client\nroute 172.16.0.0 255.255.0.0\ndhcp-option DNS 10.0.0.53\nremote x 1\n";
    const QByteArray copy = OvpnText::importedCopy(source, first);
    EXPECT_EQ(copy,
              QByteArray("client\nroute 172.16.0.0 255.255.0.0\ndhcp-option DNS 10.0.0.53\n"
                         "remote 1.2.3.4 1194\ndhcp-option DNS 10.0.0.53\nroute 10.1.0.0 255.255.0.0\n"));
    // Unchanged values: the same bytes, however often.
    EXPECT_EQ(OvpnText::rewrittenCopy(copy, first, first), copy);
    // Full traffic: the appended route goes, the source's own route and DNS line stay.
    OvpnText::PageValues second = first;
    second.fullTraffic = true;
    second.dns.clear();
    const QByteArray rewritten = OvpnText::rewrittenCopy(copy, first, second);
    EXPECT_EQ(rewritten, QByteArray("client\nroute 172.16.0.0 255.255.0.0\ndhcp-option DNS 10.0.0.53\n"
                                    "remote 1.2.3.4 1194\n"));
    EXPECT_EQ(OvpnText::rewrittenCopy(rewritten, second, second), rewritten);
    // A copy whose end is not what the last save appended keeps all its lines, and a last
    // line without its line break gets one.
    EXPECT_EQ(OvpnText::rewrittenCopy("client\nverb 3", first, second), QByteArray("client\nverb 3\n"));
    EXPECT_EQ(OvpnText::credentialLine(), QByteArray("auth-user-pass ./Config/openvpn/ovpnpwd.txt"));
}

// Lines that end in several carriage returns (found by fuzzing): every save took one more
// of them off, so two saves with the same values wrote different bytes.
TEST(OvpnTextTest, LinesEndingInSeveralCarriageReturnsReadBackTheSame) {
    EXPECT_EQ(OvpnText::lines("a\r\r\r\nb\r\n\r\r"), (QList<QByteArray>{"a", "b", ""}));
    OvpnText::PageValues values;
    values.server = QStringLiteral("1.2.3.4");
    values.port = QStringLiteral("1194");
    values.dns = QStringLiteral("10.0.0.53");
    const QByteArray copy = OvpnText::importedCopy("\r\r\r\r", values);
    EXPECT_EQ(copy, QByteArray("\ndhcp-option DNS 10.0.0.53\n"));
    EXPECT_EQ(OvpnText::rewrittenCopy(copy, values, values), copy);
}

// The directive as openvpn takes it, whatever white space, quotes or dashes surround it:
// the first line openvpn reads as "remote" carries the page's server in the copy, the
// others stay as they were.
TEST(OvpnTextTest, DirectiveIsTheWordOpenvpnReads) {
    const struct {
        QByteArray line;
        QByteArray directive;
    } cases[] = {
        {"remote 1.2.3.4 1194", "remote"},
        {" \t remote\t1.2.3.4", "remote"},
        {"remote\f198.51.100.9 443", "remote"},
        {"\vremote\r198.51.100.9 443", "remote"},
        {"\"remote\" 198.51.100.9", "remote"},
        {"'remote' 198.51.100.9", "remote"},
        {"\"re\\\"mote\" x", "re\"mote"},
        {"--remote 198.51.100.9", "remote"},
        {"--", "--"},
        {"remote\0 x", "remote"},
        {"# remote 1.2.3.4", ""},
        {"  ;remote 1.2.3.4", ""},
        {"\"remote 1.2.3.4", ""}, // no closing quote: openvpn drops the line
        {"re\\mote 1.2.3.4", ""}, // a backslash before a letter: dropped as well
        {"re\\ mote 1.2.3.4", "re mote"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OvpnText::directive(c.line), c.directive) << c.line.toStdString();
    }
    OvpnText::PageValues values;
    values.server = QStringLiteral("1.2.3.4");
    values.port = QStringLiteral("1194");
    EXPECT_EQ(OvpnText::importedCopy("client\n\"remote\" 198.51.100.9 443\n--remote\f198.51.100.9\n", values),
              QByteArray("client\nremote 1.2.3.4 1194\n--remote\f198.51.100.9\n"));
}

} // namespace
