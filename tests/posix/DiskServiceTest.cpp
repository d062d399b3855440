// The disk service asked over a bus of the test's own, where a stand-in for
// udisks2 answers as the real one does: a read-only descriptor of the card,
// a refusal, no service at all, or an older service that only knows
// OpenForBackup; and tamberlin-cli's rescue of a device it may not open,
// with polkit's text agent on its terminal. (scripts/disk-service.sh tries
// the real udisks2 and polkit.)
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include "cli/Cli.h"
#include "core/Platform.h"
#include "support/CardImage.h"
#include "support/FaultyFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/TempDir.h"

extern char** environ;

namespace tamberlin::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A message bus of its own, started for the test and ended with it.
class PrivateBus {
public:
    // Writes a bus config that listens on a socket inside the folder and allows every send,
    // receive and name ownership, then starts dbus-daemon in the foreground. If the spawn fails,
    // pid_ is set back to 0, so Running() reports false and SetUp skips the test.
    explicit PrivateBus(const std::string& folder) : address_("unix:path=" + folder + "/bus")
    {
        const std::string config = folder + "/bus.conf";
        // The temporary ofstream is flushed and closed at the end of this statement, so the config
        // file is complete before the daemon is started.
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>custom</type><listen>"
                              << address_
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                 "</policy></busconfig>\n";
        std::string option = "--config-file=" + config;
        // posix_spawnp wants a null-terminated array of mutable char pointers. option must outlive
        // the spawn call because argv points into it.
        char* argv[] = {const_cast<char*>("dbus-daemon"), option.data(), const_cast<char*>("--nofork"),
                        const_cast<char*>("--nopidfile"), nullptr};
        // Its complaints (it may not raise its limit of files) are not the test's.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        // Descriptor 2 is reopened on /dev/null in the child only; the test's own stderr is left
        // alone.
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawnp looks dbus-daemon up on PATH and returns an error number instead of setting
        // errno. Any nonzero value means no daemon was started.
        const int spawned = ::posix_spawnp(&pid_, "dbus-daemon", &quiet, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) {
            pid_ = 0;
            return;
        }
        // Waits up to 500 × 10 ms = 5 s for the socket file to appear, so clients that connect
        // right after construction find it. If it never appears, the constructor still returns and
        // Running() is still true.
        for (int i = 0; i < 500 && !std::filesystem::exists(folder + "/bus"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~PrivateBus()
    {
        // Only a started daemon is signalled. waitpid reaps it so no zombie outlives the fixture.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() const { return pid_ > 0; }
    const std::string& Address() const { return address_; }

private:
    std::string address_;
    pid_t pid_ = 0;
};

// What udisks2 does with the calls the program makes, for one card image.
class StandInService {
public:
    enum class Answer { Give, Refuse };

    // Connects as a client to the given address and exports the manager and one block device
    // object. It then claims the udisks2 well-known name and starts a thread that answers calls
    // until destruction. started_ ends true only if both sd_bus_start and the name request
    // succeeded.
    StandInService(const std::string& address, std::string image, Answer answer, bool knowsOpenDevice)
        : image_(std::move(image)), answer_(answer)
    {
        sd_bus_new(&bus_);
        sd_bus_set_address(bus_, address.c_str());
        sd_bus_set_bus_client(bus_, 1);
        // Descriptor passing has to be negotiated before sd_bus_start, or Open could not reply
        // with a file handle.
        sd_bus_negotiate_fds(bus_, 1);
        started_ = sd_bus_start(bus_) >= 0;
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/UDisks2/Manager", "org.freedesktop.UDisks2.Manager",
                                 kManager, this);
        // knowsOpenDevice chooses the table that offers both OpenDevice and OpenForBackup.
        // Otherwise only OpenForBackup is exported, as an older service would.
        sd_bus_add_object_vtable(bus_, nullptr, kBlock, "org.freedesktop.UDisks2.Block",
                                 knowsOpenDevice ? kBlockNow : kBlockBefore, this);
        started_ = started_ && sd_bus_request_name(bus_, "org.freedesktop.UDisks2", 0) >= 0;
        // Each sd_bus_process call handles at most one message. When nothing was pending,
        // sd_bus_wait blocks for up to 20'000 µs, so stop_ is noticed within about 20 ms of the
        // destructor setting it.
        thread_ = std::thread([this] {
            while (!stop_) {
                if (sd_bus_process(bus_, nullptr) == 0) {
                    sd_bus_wait(bus_, 20'000);
                }
            }
        });
    }
    ~StandInService()
    {
        // stop_ is atomic because the serving thread polls it. Joining before
        // sd_bus_flush_close_unref keeps the thread from touching a freed bus.
        stop_ = true;
        thread_.join();
        sd_bus_flush_close_unref(bus_);
    }
    bool Started() const { return started_; }

    // What the program asked.
    std::string resolved, mode, method;
    // Stays -1 when the call carried no "flags" option, so a test can tell a missing option from
    // flags of 0.
    int flags = -1;
    bool interactive = false;
    // Set before the question: a file whose presence is noted when it comes.
    std::string noteIfThere;
    // Stays false whenever noteIfThere is empty.
    bool wasThere = false;

private:
    static constexpr const char* kBlock = "/org/freedesktop/UDisks2/block_devices/sdz";

    // Answers ResolveDevice by walking the first a{sv} of device specs and recording a string held
    // under "path"; every other variant is skipped. The reply is always the one block object,
    // whatever was asked, and the second a{sv} is never read.
    static int Resolve(sd_bus_message* call, void* self, sd_bus_error*)
    {
        auto& service = *static_cast<StandInService*>(self);
        sd_bus_message_enter_container(call, 'a', "{sv}");
        while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(call, "s", &key);
            const char* value = nullptr;
            if (std::string(key) == "path" && sd_bus_message_read(call, "v", "s", &value) > 0) {
                service.resolved = value;
            } else {
                sd_bus_message_skip(call, "v");
            }
            sd_bus_message_exit_container(call);
        }
        // "ao" with a count of 1 followed by kBlock builds an array holding a single object path.
        return sd_bus_reply_method_return(call, "ao", 1, kBlock);
    }

    // Serves both OpenDevice and OpenForBackup. It records the member called, whether the noted
    // file existed at that moment, and whether the caller allowed interactive authorization. Only
    // OpenDevice carries a leading mode string before the options dict, which is then scanned for
    // an int "flags".
    static int Open(sd_bus_message* call, void* self, sd_bus_error*)
    {
        auto& service = *static_cast<StandInService*>(self);
        service.method = sd_bus_message_get_member(call);
        // Sampled when the call arrives, so the test can tell whether the agent had registered
        // before the question was asked.
        service.wasThere = !service.noteIfThere.empty() && std::filesystem::exists(service.noteIfThere);
        service.interactive = sd_bus_message_get_allow_interactive_authorization(call) > 0;
        if (service.method == "OpenDevice") {
            const char* mode = nullptr;
            sd_bus_message_read(call, "s", &mode);
            service.mode = mode;
        }
        sd_bus_message_enter_container(call, 'a', "{sv}");
        while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(call, "s", &key);
            if (std::string(key) == "flags") {
                sd_bus_message_read(call, "v", "i", &service.flags);
            } else {
                sd_bus_message_skip(call, "v");
            }
            sd_bus_message_exit_container(call);
        }
        // A refusal uses udisks2's error name for a dismissed dialog. Its message text is what the
        // program is expected to hand back as the reason.
        if (service.answer_ == Answer::Refuse) {
            return sd_bus_reply_method_errorf(call, "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed",
                                              "The authentication dialog was dismissed");
        }
        // The image is opened read-only on every call. sd-bus duplicates a descriptor appended as
        // "h", so the local one is closed once the reply is sent.
        const int fd = ::open(service.image_.c_str(), O_RDONLY | O_CLOEXEC);
        const int sent = sd_bus_reply_method_return(call, "h", fd);
        ::close(fd);
        return sent;
    }

    static const sd_bus_vtable kManager[];
    static const sd_bus_vtable kBlockNow[];
    static const sd_bus_vtable kBlockBefore[];

    sd_bus* bus_ = nullptr;
    std::string image_;
    Answer answer_;
    bool started_ = false;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// Every method is flagged UNPRIVILEGED so sd-bus does not check the caller's privileges before
// dispatching.
const sd_bus_vtable StandInService::kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ResolveDevice", "a{sv}a{sv}", "ao", Resolve, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};
const sd_bus_vtable StandInService::kBlockNow[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenDevice", "sa{sv}", "h", Open, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenForBackup", "a{sv}", "h", Open, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};
const sd_bus_vtable StandInService::kBlockBefore[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenForBackup", "a{sv}", "h", Open, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

class DiskServiceTest : public ::testing::Test {
protected:
    // Skips every test when dbus-daemon could not be started. Otherwise it points the system bus
    // address at the private bus, so the program's system-bus connection reaches StandInService.
    void SetUp() override
    {
        if (!bus_.Running()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.Address().c_str(), 1);
        // Fills 4096 bytes where byte i holds i*7 modulo 256. For example, byte 37 holds 259 − 256
        // = 3, so the pattern repeats only every 256 bytes.
        for (int i = 0; i < 4096; ++i) {
            card_.push_back(static_cast<uint8_t>(i * 7));
        }
        WriteFile(image_, card_);
    }

    // Reads the whole source in one ReadAt from offset 0 into a buffer sized by Size(). Trimming
    // to the count actually read makes a short read show up as a length mismatch.
    static Bytes ReadAll(ByteSource& source)
    {
        Bytes bytes(static_cast<size_t>(source.Size()));
        size_t got = 0;
        EXPECT_TRUE(source.ReadAt(0, bytes, got));
        bytes.resize(got);
        return bytes;
    }

    // Members are built in declaration order. dir_ must come first so bus_ can put its socket in
    // it and image_ can name a file inside it.
    TempDir dir_;
    PrivateBus bus_{dir_.Path()};
    std::string image_ = dir_ / "card.img";
    Bytes card_;
};

TEST_F(DiskServiceTest, TheCardIsGivenReadOnlyAfterThePasswordQuestion)
{
    // Runs the same checks against both service layouts. Each iteration's service is destroyed,
    // giving up the name, before the next one claims it.
    for (const bool knowsOpenDevice : {true, false}) {
        SCOPED_TRACE(knowsOpenDevice ? "OpenDevice" : "OpenForBackup");
        StandInService service(bus_.Address(), image_, StandInService::Answer::Give, knowsOpenDevice);
        ASSERT_TRUE(service.Started());

        const DiskServiceCard given = OpenCardThroughDiskService("/dev/sdz", PasswordPrompt::Desktop);
        ASSERT_NE(given.source, nullptr) << given.reason;
        EXPECT_EQ(ReadAll(*given.source), card_);
        EXPECT_EQ(service.resolved, "/dev/sdz");
        EXPECT_TRUE(service.interactive) << "polkit could not ask for the password";
        if (knowsOpenDevice) {
            EXPECT_EQ(service.method, "OpenDevice");
            EXPECT_EQ(service.mode, "r");
            EXPECT_EQ(service.flags, O_RDONLY);
        } else {
            EXPECT_EQ(service.method, "OpenForBackup");
        }
    }
}

TEST_F(DiskServiceTest, ARefusalAndAMissingServiceAreToldApart)
{
    {
        // Scoped to this block, so its connection is closed and the udisks2 name has no owner when
        // the second call is made.
        StandInService service(bus_.Address(), image_, StandInService::Answer::Refuse, true);
        ASSERT_TRUE(service.Started());
        const DiskServiceCard refused = OpenCardThroughDiskService("/dev/sdz", PasswordPrompt::Desktop);
        EXPECT_EQ(refused.source, nullptr);
        EXPECT_EQ(refused.failure, DiskServiceFailure::Refused);
        EXPECT_EQ(refused.reason, "The authentication dialog was dismissed");
    }
    // Nobody on the bus answers for udisks2.
    const DiskServiceCard missing = OpenCardThroughDiskService("/dev/sdz", PasswordPrompt::Desktop);
    EXPECT_EQ(missing.source, nullptr);
    EXPECT_EQ(missing.failure, DiskServiceFailure::NoService);
}

// tamberlin-cli's own work, in this process, rescuing a device it may not
// open; what it prints is captured.
struct CliRun {
    int status = -1;
    std::string out, err;
};

// Captures stdout and stderr through gtest's capture, runs the rescue command in this process
// against fs, and returns the exit status with both texts.
CliRun RescueDevice(FileSystem& fs)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CliRun run;
    run.status = RunCli({"rescue", "/dev/sdz", "/photos"}, fs);
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

TEST_F(DiskServiceTest, TheCommandLineRescuesADeviceItMayNotOpenThroughTheServiceOrSaysWhyNot)
{
    const CameraFile photo = Photo(1);
    // Replaces the image with a 0x4000-byte card holding one photo at offset 0, so a rescue that
    // succeeds writes exactly one whole X3F file.
    CardImage card(0x4000);
    card.Place(0, photo.bytes);
    WriteFile(image_, card.Get());
    // The same advice ends both failure messages; only the first clause tells a refusal from a
    // missing service.
    const std::string advice = ". A card reader's device can be read only by root and the disk group:\n  run the "
                               "rescue with sudo, or first make an image of the card with ddrescue and rescue\n  "
                               "from the image (see tamberlin-cli rescue --help).\n";
    const struct {
        const char* name;
        std::optional<StandInService::Answer> answer; // nullopt: nobody answers for udisks2
        std::string out, err;
    } cases[] = {
        {"given", StandInService::Answer::Give,
         "0x0: rescued-0001.X3F whole\n1 X3F file rescued (1 whole), 0 previews\n", ""},
        {"refused", StandInService::Answer::Refuse, "",
         "tamberlin-cli: /dev/sdz: you may not read it, and the disk service did not allow it (The authentication "
         "dialog was dismissed)" +
             advice},
        {"no service", std::nullopt, "",
         "tamberlin-cli: /dev/sdz: you may not read it, and there is no disk service here to ask for it" + advice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional leaves the udisks2 name unowned for the "no service" case. emplace
        // builds the service in place because its thread and atomic make it immovable.
        std::optional<StandInService> service;
        if (c.answer) {
            service.emplace(bus_.Address(), image_, *c.answer, true);
            ASSERT_TRUE(service->Started());
        }
        MemoryFileSystem memory;
        // Makes /dev/sdz unreadable through fs, forcing the command to ask the disk service;
        // rescued files land in memory.
        FaultyFileSystem fs(memory, Faults::Unreadable("/dev/sdz"));
        const CliRun run = RescueDevice(fs);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        // Exit status is 0 only when the service gives the card, and 1 for both failures.
        EXPECT_EQ(run.status, c.answer == StandInService::Answer::Give ? 0 : 1);
        if (c.answer == StandInService::Answer::Give) {
            EXPECT_EQ(memory.Get("/photos/rescued-0001.X3F"), photo.bytes);
        }
    }
}

// polkit's text agent, as a stand-in that notes how it was started, says
// when it registered, and stays until it is ended.
class StandInAgent {
public:
    // Writes a script named pkttyagent into the folder and puts the folder first on PATH, so a
    // PATH lookup of pkttyagent finds it. The destructor restores the old PATH.
    explicit StandInAgent(const std::string& folder) : folder_(folder)
    {
        const std::string script = folder + "/pkttyagent";
        // The script records its arguments and pid and touches "registered". Closing descriptor 3
        // then tells a --notify-fd reader that registration is done. exec sleep keeps the same pid
        // alive until it is killed.
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" > '" << folder << "/arguments'\necho $$ > '" << folder
                              << "/pid'\ntouch '" << folder << "/registered'\nexec 3>&-\nexec sleep 600\n";
        // owner_all grants execute permission; without it, a PATH lookup could not run the script.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // An unset PATH counts as empty, which makes the new PATH "folder:".
        oldPath_ = path != nullptr ? path : "";
        ::setenv("PATH", (folder + ":" + oldPath_).c_str(), 1);
    }
    ~StandInAgent() { ::setenv("PATH", oldPath_.c_str(), 1); }

    // Returns only the first line, or an empty string if the script never ran.
    std::string Arguments() const
    {
        std::string line;
        std::getline(std::ifstream(folder_ + "/arguments"), line);
        return line;
    }
    std::string Registered() const { return folder_ + "/registered"; }
    // Returns 0 when the pid file is missing or unreadable.
    pid_t Pid() const
    {
        pid_t pid = 0;
        std::ifstream(folder_ + "/pid") >> pid;
        return pid;
    }

private:
    std::string folder_;
    std::string oldPath_;
};

// Standard input from a terminal of the test's own while it lives.
class OnATerminal {
public:
    // Opens a pseudo-terminal pair and puts its slave side on standard input, saving the old stdin
    // for the destructor. If the master cannot be opened, granted or unlocked, stdin is unchanged
    // and Ready() is true only if stdin already was a terminal.
    OnATerminal()
    {
        // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            return;
        }
        // The master must stay open while the slave is in use, or the terminal hangs up.
        master_ = master;
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        saved_ = ::dup(STDIN_FILENO);
        ::dup2(terminal, STDIN_FILENO);
        ::close(terminal);
    }
    // Restores stdin first, then closes the master.
    ~OnATerminal()
    {
        if (saved_ >= 0) {
            ::dup2(saved_, STDIN_FILENO);
            ::close(saved_);
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    bool Ready() const { return ::isatty(STDIN_FILENO) == 1; }

private:
    int master_ = -1;
    int saved_ = -1;
};

// Each prompt kind gets a fresh agent folder, service and terminal. Only the Terminal prompt
// should start the agent, wait for it to register before asking, and end it afterwards.
TEST_F(DiskServiceTest, OnATerminalPolkitsTextAgentIsThereForTheQuestionAndGoneAfter)
{
    for (const PasswordPrompt prompt : {PasswordPrompt::Terminal, PasswordPrompt::Desktop}) {
        const bool terminal = prompt == PasswordPrompt::Terminal;
        SCOPED_TRACE(terminal ? "the terminal's" : "the desktop's");
        TempDir agentDir;
        StandInAgent agent(agentDir.Path());
        StandInService service(bus_.Address(), image_, StandInService::Answer::Give, true);
        ASSERT_TRUE(service.Started());
        // Must be set before the question so Open can sample whether the agent has registered.
        service.noteIfThere = agent.Registered();
        OnATerminal tty;
        ASSERT_TRUE(tty.Ready());

        const DiskServiceCard given = OpenCardThroughDiskService("/dev/sdz", prompt);
        ASSERT_NE(given.source, nullptr) << given.reason;
        EXPECT_EQ(ReadAll(*given.source), card_);
        if (!terminal) {
            EXPECT_FALSE(std::filesystem::exists(agent.Registered())) << "the desktop's agent asks there";
            continue;
        }
        // The agent is expected to be pointed at this very process and told to signal on
        // descriptor 3.
        EXPECT_EQ(agent.Arguments(), "--process " + std::to_string(::getpid()) + " --notify-fd 3");
        EXPECT_TRUE(service.wasThere) << "asked before the agent had registered";
        // kill with signal 0 sends nothing and only checks the pid. A nonzero result means the
        // agent is gone or cannot be signalled.
        EXPECT_NE(::kill(agent.Pid(), 0), 0) << "the agent outlived the question";
    }
    // Without a terminal there is nobody to ask.
    TempDir agentDir;
    // With /dev/null on stdin, the Terminal prompt starts no agent. The card is still given
    // because this service answers without asking.
    StandInAgent agent(agentDir.Path());
    StandInService service(bus_.Address(), image_, StandInService::Answer::Give, true);
    ASSERT_TRUE(service.Started());
    // stdin is saved and restored around the call so later code sees the original descriptor.
    const int saved = ::dup(STDIN_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    const DiskServiceCard given = OpenCardThroughDiskService("/dev/sdz", PasswordPrompt::Terminal);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(null);
    EXPECT_NE(given.source, nullptr);
    EXPECT_FALSE(std::filesystem::exists(agent.Registered()));
}

} // namespace
} // namespace tamberlin::test
