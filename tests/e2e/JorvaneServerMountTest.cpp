// Return on a server address with real servers on the loopback: FTP servers
// (Debian's pyftpdlib) started by the suite on ports that are free at run
// time, one that wants user "user" with password "secret" and one that lets
// anonymous users in. The program connects through gvfs; Thunar's same
// window then shows the server's folder through gvfs's local view under the
// desktop's runtime folder, or the bar keeps the address and says what failed.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "JorvaneTest.h"
#include "ThunarTestSupport.h"

namespace jorvane::e2e {
namespace {

namespace fs = std::filesystem;

constexpr milliseconds kConnectWait{20000};
constexpr const char* kPython = "/usr/bin/python3";  // Debian's, where python3-pyftpdlib lives

// A loopback port nothing listens on right now.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// gvfs runs ssh for sftp:// itself, with its own environment, and ssh reads
// keys from the account's home, not from $HOME: the test's key reaches it
// through an ssh-agent whose socket the desktop's gvfs inherits (so the SFTP
// suite runs in a process of its own, which starts the desktop). The path is
// chosen before the desktop starts (the agent itself starts later, as a
// process of the desktop, and removes its socket when it stops).
const std::string& agentSocket() {
    static const std::string path = "/tmp/jorvane-e2e-agent-" + std::to_string(::getpid()) + ".sock";
    return path;
}

void prepareAgentSocket() {
    if (!Desktop::sharedIfRunning()) ::setenv("SSH_AUTH_SOCK", agentSocket().c_str(), 1);
}

// One try: the address typed into the bar, what the test types into the
// login dialog ("" for no dialog; "\t" and "\n" are Tab and Return), and what
// it must lead to: the gvfs folder name and a file in it, or the message.
struct ServerRow {
    const char* name;
    const char* address;
    std::vector<std::string> dialogInput;
    const char* mountName;  // under <runtime>/gvfs; nullptr for a failure
    const char* server;     // the start of the address Thunar may show instead
    const char* file;
    const char* problem;
};

void PrintTo(const ServerRow& row, std::ostream* out) { *out << row.name; }

class JorvaneServerMount : public JorvaneTest, public ::testing::WithParamInterface<ServerRow> {
protected:
    static void SetUpTestSuite() {
        if (!startDesktop()) return;
        Desktop& d = desktop();
        demo_ = d.dataDir() / "servers" / "local";
        fs::create_directories(demo_);
        const fs::path userFiles = d.dataDir() / "servers" / "user";
        const fs::path anonymousFiles = d.dataDir() / "servers" / "anonymous";
        fs::create_directories(userFiles);
        fs::create_directories(anonymousFiles);
        std::ofstream(userFiles / "server-file.txt") << "on the server\n";
        std::ofstream(anonymousFiles / "anonymous-file.txt") << "for everyone\n";

        userPort_ = freeLoopbackPort();
        anonymousPort_ = freeLoopbackPort();
        closedPort_ = freeLoopbackPort();
        // Only on the loopback (-i); passive data connections too.
        userServer_ = d.spawn({kPython, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(userPort_), "-u",
                               "user", "-P", "secret", "-d", userFiles.string()},
                              "ftp-user");
        anonymousServer_ = d.spawn({kPython, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(anonymousPort_),
                                    "-d", anonymousFiles.string()},
                                   "ftp-anonymous");
        if (!waitUntil([] { return accepts(userPort_) && accepts(anonymousPort_); }, milliseconds(10000),
                       milliseconds(50))) {
            serverFailure_ = "the FTP servers did not start (is python3-pyftpdlib installed?)";
            return;
        }
        d.openThunarWindow(demo_);
        startProgram();
    }

    static void TearDownTestSuite() {
        unmountAll();
        if (userServer_ > 0) desktop().stopProcess(userServer_);
        if (anonymousServer_ > 0) desktop().stopProcess(anonymousServer_);
        JorvaneTest::TearDownTestSuite();
    }

    void SetUp() override {
        JorvaneTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(serverFailure_.empty()) << serverFailure_;
        closeBar();
        desktop().closeThunarWindows();
        // Every try starts with nothing mounted.
        unmountAll();
        const std::optional<std::uint32_t> window = desktop().openThunarWindow(demo_);
        ASSERT_TRUE(window) << "no Thunar window on " << demo_;
        window_ = *window;
        bringToFront(window_);
    }

    static void unmountAll() {
        for (const std::string& url : {"ftp://user@127.0.0.1:" + std::to_string(userPort_) + "/",
                                       "ftp://127.0.0.1:" + std::to_string(userPort_) + "/",
                                       "ftp://127.0.0.1:" + std::to_string(anonymousPort_) + "/"})
            desktop().run({"gio", "mount", "-u", url}, milliseconds(5000));
    }

    std::string expand(const std::string& text) const {
        std::string out = replaced(text, "{user}", std::to_string(userPort_));
        out = replaced(out, "{anonymous}", std::to_string(anonymousPort_));
        return replaced(out, "{closed}", std::to_string(closedPort_));
    }

    fs::path gvfsFolder(const std::string& name) const { return desktop().root() / "run" / "gvfs" / expand(name); }

    void enterAddress(const std::string& address) {
        // A click the window manager took as the end of a double click opens
        // nothing: the hot key then.
        if (!clickTitle(window_)) {
            ASSERT_TRUE(openBarByHotKey()) << "no bar after a click on the title or Ctrl+G";
        }
        ASSERT_TRUE(driver().key("a", {"Control_L"}));
        ASSERT_TRUE(driver().type(address));
        ASSERT_TRUE(driver().waitForFieldText(address, kWait));
        ASSERT_TRUE(driver().key("Return"));
    }

    std::optional<std::uint32_t> loginDialog(milliseconds timeout) {
        return desktop().waitForWindow(
            [](std::uint32_t window) { return desktop().title(window) == "Connect to Server"; }, timeout);
    }

    void answerDialog(const std::vector<std::string>& input) {
        const std::optional<std::uint32_t> dialog = loginDialog(kConnectWait);
        ASSERT_TRUE(dialog) << "no login dialog came";
        ASSERT_TRUE(waitUntil([&] { return driver().focusIsIn(*dialog); }, kWait)) << "the dialog has no keyboard";
        for (const std::string& step : input) {
            if (step == "\t")
                ASSERT_TRUE(driver().key("Tab"));
            else if (step == "\n")
                ASSERT_TRUE(driver().key("Return"));
            else
                ASSERT_TRUE(driver().type(step));
        }
        EXPECT_TRUE(desktop().waitForWindowGone(*dialog, kWait)) << "the dialog stayed";
    }

    static inline fs::path demo_;
    static inline int userPort_ = 0, anonymousPort_ = 0, closedPort_ = 0;
    static inline pid_t userServer_ = -1, anonymousServer_ = -1;
    static inline std::string serverFailure_;
    std::uint32_t window_ = 0;
};

TEST_P(JorvaneServerMount, Row) {
    const ServerRow& row = GetParam();
    const std::string address = expand(row.address);
    enterAddress(address);
    if (HasFatalFailure()) return;
    if (!row.dialogInput.empty()) {
        answerDialog(row.dialogInput);
        if (HasFatalFailure()) return;
    }

    if (row.mountName) {
        const fs::path folder = gvfsFolder(row.mountName);
        // Thunar names the folder by its local path, or by the server's
        // address once its GIO knows gvfs's local view.
        const std::string server = expand(row.server);
        const auto showsServer = [&] {
            const std::string title = desktop().title(window_);
            return title == titleOf(folder) || (title.starts_with(server) && title.ends_with(" - Thunar"));
        };
        EXPECT_TRUE(waitUntil(showsServer, kConnectWait, milliseconds(50)))
            << "the window shows " << desktop().title(window_);
        // gvfs's view may answer a remount of the same server with an I/O
        // error for a moment.
        EXPECT_TRUE(waitUntil(
            [&] {
                std::error_code error;
                return fs::exists(folder / row.file, error);
            },
            kWait, milliseconds(50)))
            << "the server's file is not in " << folder;
        EXPECT_EQ(desktop().thunarWindows().size(), 1u) << "the same window, no new one";
        if (row.dialogInput.empty()) {
            // The folder; or, when gvfs has no local view of the server yet
            // and the window was given the address, the address.
            FieldText field;
            EXPECT_TRUE(driver().waitForField(
                [&](const FieldText& f) { return f.text == folder.string() || f.text == address; }, kWait, &field))
                << "the bar shows where the window went, not " << field.text;
            EXPECT_FALSE(loginDialog(milliseconds(0))) << "nothing was asked";
        }
    } else {
        FieldText field;
        EXPECT_TRUE(
            driver().waitForField([&](const FieldText& f) { return f.problem == row.problem; }, kConnectWait, &field))
            << "the bar says \"" << field.problem << "\"";
        EXPECT_EQ(field.text, address) << "the address stays for correcting";
        EXPECT_TRUE(driver().bar()) << "the bar stays open";
        EXPECT_EQ(desktop().title(window_), titleOf(demo_)) << "the window stays where it was";
        EXPECT_TRUE(driver().waitForLog(row.problem, kWait)) << "the log says it too";
    }
}

// clang-format off
const ServerRow kServerRows[] = {
    {"a password in the address is used without asking", "ftp://user:secret@127.0.0.1:{user}/", {},
     "ftp:host=127.0.0.1,port={user},user=user", "ftp://user@127.0.0.1:{user}/", "server-file.txt", nullptr},
    {"without the password the dialog asks for it", "ftp://user@127.0.0.1:{user}/", {"secret", "\n"},
     "ftp:host=127.0.0.1,port={user},user=user", "ftp://user@127.0.0.1:{user}/", "server-file.txt", nullptr},
    {"without a user the dialog asks for both once anonymous access is refused", "ftp://127.0.0.1:{user}/",
     {"user", "\t", "secret", "\n"}, "ftp:host=127.0.0.1,port={user}", "ftp://127.0.0.1:{user}/", "server-file.txt", nullptr},
    {"without a user a server that lets anyone in is entered anonymously", "ftp://127.0.0.1:{anonymous}/", {},
     "ftp:host=127.0.0.1,port={anonymous}", "ftp://127.0.0.1:{anonymous}/", "anonymous-file.txt", nullptr},
    {"a wrong password is reported in the bar", "ftp://user:wrong@127.0.0.1:{user}/", {}, nullptr, nullptr, nullptr,
     "The server refused the login"},
    {"a closed port is reported in the bar", "ftp://127.0.0.1:{closed}/", {}, nullptr, nullptr, nullptr,
     "Could not connect to 127.0.0.1: Connection refused"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Ftp, JorvaneServerMount, ::testing::ValuesIn(kServerRows), [](const auto& row) {
    std::string name = row.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// ---- SFTP, through the handler catalogue, which the bar's Return hands
// every server address to (the FTP rows above go through the bar): Debian's
// sshd on a spare loopback port, run by the test as the test's user, with a
// host key and a user key made at test time.

class ThunarSftpMount : public ThunarTest {
protected:
    static void SetUpTestSuite() {
        prepareAgentSocket();
        if (!startDesktop()) return;
        Desktop& d = desktop();
        if (const char* socket = std::getenv("SSH_AUTH_SOCK"); !socket || socket != agentSocket()) {
            failure_ = "the desktop started before the agent's socket was set";
            return;
        }
        const fs::path keys = d.dataDir() / "ssh";
        files_ = d.dataDir() / "sftp-files";
        fs::create_directories(keys);
        fs::create_directories(files_);
        fs::permissions(keys, fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(files_ / "sftp-file.txt") << "over ssh\n";
        for (const char* key : {"host_key", "user_key"}) {
            const RunResult made = d.run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (keys / key).string()});
            if (made.exitCode != 0) {
                failure_ = "ssh-keygen failed: " + made.output;
                return;
            }
        }
        fs::copy_file(keys / "user_key.pub", keys / "authorized_keys");
        port_ = freeLoopbackPort();
        std::ofstream(keys / "sshd_config") << "ListenAddress 127.0.0.1\n"
                                            << "Port " << port_ << "\n"
                                            << "HostKey " << (keys / "host_key").string() << "\n"
                                            << "PidFile none\n"
                                            << "AuthorizedKeysFile " << (keys / "authorized_keys").string() << "\n"
                                            << "PasswordAuthentication no\n"
                                            << "KbdInteractiveAuthentication no\n"
                                            << "PermitRootLogin prohibit-password\n"
                                            << "StrictModes no\n"
                                            << "UsePAM no\n"
                                            << "Subsystem sftp internal-sftp\n";
        // sshd run by root wants its privilege separation folder, which the
        // package's service makes at boot.
        std::error_code ignored;
        if (::geteuid() == 0) fs::create_directories("/run/sshd", ignored);
        d.spawn({"/usr/sbin/sshd", "-D", "-e", "-f", (keys / "sshd_config").string()}, "sshd");
        d.spawn({"ssh-agent", "-D", "-a", agentSocket()}, "ssh-agent");
        if (!waitUntil([] { return accepts(port_) && fs::exists(agentSocket()); }, milliseconds(10000),
                       milliseconds(50))) {
            failure_ = "sshd or ssh-agent did not start (is openssh-server installed?)";
            return;
        }
        const RunResult added = d.run({"ssh-add", (keys / "user_key").string()});
        if (added.exitCode != 0) failure_ = "ssh-add failed: " + added.output;
    }

    void SetUp() override {
        ThunarTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(failure_.empty()) << failure_;
    }

    static inline fs::path files_;
    static inline int port_ = 0;
    static inline std::string failure_;
};

TEST_F(ThunarSftpMount, AKeyFromTheAgentLogsInAndTheSameWindowShowsTheServersFolder) {
    const std::uint32_t window = openWindow(folder("local"));
    // No user in the address: the session's own, as gvfs and ssh find it.
    const std::string server = "sftp://127.0.0.1:" + std::to_string(port_);
    const HandlerReply reply = catalogue().callWithFailure("mount", {server + files_.string() + "/"});
    EXPECT_EQ(reply.answer, "") << reply.failure;

    const fs::path view = desktop().root() / "run" / "gvfs" / ("sftp:host=127.0.0.1,port=" + std::to_string(port_));
    const fs::path shown = view / files_.relative_path();
    std::error_code error;
    EXPECT_TRUE(fs::exists(shown / "sftp-file.txt", error)) << "the server's file is not in " << shown;
    const std::string title = desktop().title(window);
    EXPECT_TRUE(title == shown.string() + " - Thunar" || title == server + files_.string() + " - Thunar") << title;
    EXPECT_EQ(call("folder_path"), shown.string()) << "the bar completes in the local view";
    EXPECT_EQ(desktop().thunarWindows().size(), 1u);
    desktop().run({"gio", "mount", "-u", server + "/"}, milliseconds(5000));
}

}  // namespace
}  // namespace jorvane::e2e
