// udisks2 over the system bus, as desktop disk utilities ask it: the block
// device's object is found by its path, and its OpenDevice (OpenForBackup
// on udisks before 2.10) hands over a read-only descriptor once polkit has
// had the user's password, where its rules ask for one.
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include "core/files/Paths.h"
#include "core/Platform.h"
#include "core/posix/CardDescriptor.h"

extern char** environ;

namespace tamberlin {

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
// The user may take a while over the password; after this the question is
// given up and the answer treated as a refusal.
constexpr uint64_t kAnswerWithinMicroseconds = 10ULL * 60 * 1000 * 1000;

// The functions of sd-bus this file calls.
#define TAMBERLIN_SD_BUS(F)                                                                                            \
    F(sd_bus_open_system)                                                                                              \
    F(sd_bus_flush_close_unref)                                                                                        \
    F(sd_bus_call_method)                                                                                              \
    F(sd_bus_call)                                                                                                     \
    F(sd_bus_message_new_method_call)                                                                                  \
    F(sd_bus_message_set_allow_interactive_authorization)                                                              \
    F(sd_bus_message_append)                                                                                           \
    F(sd_bus_message_enter_container)                                                                                  \
    F(sd_bus_message_read)                                                                                             \
    F(sd_bus_message_unref)                                                                                            \
    F(sd_bus_error_set)                                                                                                \
    F(sd_bus_error_free)                                                                                               \
    F(sd_bus_error_has_name)                                                                                           \
    F(sd_bus_error_is_set)

// sd-bus, loaded from libsystemd the first time a card's device is asked
// for: linked, the library and those it brings (libgcrypt, liblzma,
// libzstd, liblz4, libcap) would be loaded by every run of every program,
// each command paying for them, where only a card the user may not open
// needs them.
struct SdBus {
#define TAMBERLIN_SD_BUS_FIELD(name) decltype(&::name) name = nullptr;
    TAMBERLIN_SD_BUS(TAMBERLIN_SD_BUS_FIELD)
#undef TAMBERLIN_SD_BUS_FIELD
};

// The functions, or nullptr where the library is not installed; loaded
// once, and kept for the rest of the run.
const SdBus* LoadSdBus()
{
    static const SdBus* const loaded = []() -> const SdBus* {
        void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return nullptr;
        }
        auto* sd = new SdBus;
        bool found = true;
#define TAMBERLIN_SD_BUS_LOOKUP(name)                                                                                  \
    sd->name = reinterpret_cast<decltype(sd->name)>(::dlsym(library, #name));                                          \
    found = found && sd->name != nullptr;
        TAMBERLIN_SD_BUS(TAMBERLIN_SD_BUS_LOOKUP)
#undef TAMBERLIN_SD_BUS_LOOKUP
        if (!found) {
            delete sd;
            ::dlclose(library);
            return nullptr;
        }
        return sd;
    }();
    return loaded;
}

// Only ever called once LoadSdBus has given the functions.
const SdBus& Sd() { return *LoadSdBus(); }

// sd-bus's objects, released with the scope.
struct Bus {
    sd_bus* bus = nullptr;
    ~Bus() { Sd().sd_bus_flush_close_unref(bus); }
};
struct Message {
    sd_bus_message* message = nullptr;
    ~Message() { Sd().sd_bus_message_unref(message); }
};
struct Error {
    sd_bus_error error{}; // what SD_BUS_ERROR_NULL gives, without its C compound literal
    ~Error() { Sd().sd_bus_error_free(&error); }
    bool Is(const char* name) const { return Sd().sd_bus_error_has_name(&error, name) != 0; }
    std::string Reason() const { return error.message != nullptr ? error.message : ""; }
};

bool ServiceMissing(const Error& error)
{
    return error.Is(SD_BUS_ERROR_SERVICE_UNKNOWN) || error.Is(SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
           error.Is(SD_BUS_ERROR_NO_SERVER) || error.Is(SD_BUS_ERROR_DISCONNECTED);
}

DiskServiceCard FailureFrom(const Error& error)
{
    DiskServiceCard card;
    card.reason = error.Reason();
    const std::string name = error.error.name != nullptr ? error.error.name : "";
    if (ServiceMissing(error)) {
        card.failure = DiskServiceFailure::NoService;
    } else if (name.rfind("org.freedesktop.UDisks2.Error.NotAuthorized", 0) == 0 ||
               error.Is(SD_BUS_ERROR_ACCESS_DENIED) || error.Is(SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED) ||
               error.Is(SD_BUS_ERROR_NO_REPLY)) {
        card.failure = DiskServiceFailure::Refused;
    } else {
        card.failure = DiskServiceFailure::Failed;
    }
    return card;
}

// The block device's object: asked of the service by the device's path;
// from the kernel's name of the device where the service is too old to say.
std::optional<std::string> BlockObject(sd_bus* bus, const std::string& device, Error& error)
{
    Message reply;
    const int asked = Sd().sd_bus_call_method(bus, kService, "/org/freedesktop/UDisks2/Manager",
                                              "org.freedesktop.UDisks2.Manager", "ResolveDevice", &error.error,
                                              &reply.message, "a{sv}a{sv}", 1, "path", "s", device.c_str(), 0);
    if (asked < 0) {
        if (!error.Is(SD_BUS_ERROR_UNKNOWN_METHOD)) {
            return std::nullopt;
        }
        Sd().sd_bus_error_free(&error.error);
        char resolved[PATH_MAX];
        const std::string real = ::realpath(device.c_str(), resolved) != nullptr ? resolved : device;
        return "/org/freedesktop/UDisks2/block_devices/" + std::string(LastPathComponent(real));
    }
    const char* object = nullptr;
    if (Sd().sd_bus_message_enter_container(reply.message, 'a', "o") < 0 ||
        Sd().sd_bus_message_read(reply.message, "o", &object) <= 0 || object == nullptr) {
        Sd().sd_bus_error_set(&error.error, "org.freedesktop.UDisks2.Error.NotFound",
                              ("The disk service does not know " + device + ".").c_str());
        return std::nullopt;
    }
    return std::string(object);
}

// One of the two methods that open a device; its descriptor, or -1.
int Open(sd_bus* bus, const std::string& object, bool forBackup, Error& error)
{
    Message call;
    if (Sd().sd_bus_message_new_method_call(bus, &call.message, kService, object.c_str(),
                                            "org.freedesktop.UDisks2.Block",
                                            forBackup ? "OpenForBackup" : "OpenDevice") < 0) {
        return -1;
    }
    // The password question is what makes a normal user's read possible.
    Sd().sd_bus_message_set_allow_interactive_authorization(call.message, 1);
    const int appended = forBackup ? Sd().sd_bus_message_append(call.message, "a{sv}", 0)
                                   : Sd().sd_bus_message_append(call.message, "sa{sv}", "r", 1, "flags", "i", O_RDONLY);
    if (appended < 0) {
        return -1;
    }
    Message reply;
    if (Sd().sd_bus_call(bus, call.message, kAnswerWithinMicroseconds, &error.error, &reply.message) < 0) {
        return -1;
    }
    int fd = -1;
    if (Sd().sd_bus_message_read(reply.message, "h", &fd) <= 0 || fd < 0) {
        return -1;
    }
    // The message owns the descriptor it carried.
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// polkit's text agent, registered for this process alone and asking on its
// terminal, from before the question until the answer: what systemctl
// starts, so that a program run from a terminal, where no desktop agent may
// be listening, can still be given the password. Nothing without a
// terminal to ask on, or where polkit's agent is not installed.
class TerminalAgent {
public:
    TerminalAgent()
    {
        if (::isatty(STDIN_FILENO) != 1) {
            return;
        }
        int notify[2];
        if (::pipe2(notify, O_CLOEXEC) != 0) {
            return;
        }
        // It closes its descriptor 3 once polkit knows it, and the question
        // is asked only then.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, notify[1], 3);
        std::string pid = std::to_string(::getpid());
        char* argv[] = {const_cast<char*>("pkttyagent"),  const_cast<char*>("--process"), pid.data(),
                        const_cast<char*>("--notify-fd"), const_cast<char*>("3"),         nullptr};
        if (::posix_spawnp(&pid_, "pkttyagent", &actions, nullptr, argv, environ) != 0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(notify[1]);
        if (pid_ > 0) {
            // An agent that cannot register ends, which closes it too; one
            // that hangs is not waited for long.
            pollfd closed{notify[0], POLLIN, 0};
            char byte;
            while (::poll(&closed, 1, 10'000) > 0 && ::read(notify[0], &byte, 1) > 0) {
            }
        }
        ::close(notify[0]);
    }
    ~TerminalAgent()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    TerminalAgent(const TerminalAgent&) = delete;
    TerminalAgent& operator=(const TerminalAgent&) = delete;

private:
    pid_t pid_ = 0;
};

} // namespace

DiskServiceCard OpenCardThroughDiskService(const std::string& device, PasswordPrompt prompt)
{
    if (LoadSdBus() == nullptr) {
        DiskServiceCard none;
        none.reason = "The disk service's library (libsystemd) is not installed.";
        return none;
    }
    Bus bus;
    if (Sd().sd_bus_open_system(&bus.bus) < 0) {
        return {};
    }
    Error error;
    const auto object = BlockObject(bus.bus, device, error);
    if (!object) {
        return FailureFrom(error);
    }
    // Only once the service is known to be there and to know the device.
    std::optional<TerminalAgent> agent;
    if (prompt == PasswordPrompt::Terminal) {
        agent.emplace();
    }
    int fd = Open(bus.bus, *object, false, error);
    if (fd < 0 && error.Is(SD_BUS_ERROR_UNKNOWN_METHOD)) {
        Sd().sd_bus_error_free(&error.error);
        fd = Open(bus.bus, *object, true, error);
    }
    if (fd < 0) {
        if (!Sd().sd_bus_error_is_set(&error.error)) {
            DiskServiceCard card;
            card.failure = DiskServiceFailure::Failed;
            return card;
        }
        return FailureFrom(error);
    }
    DiskServiceCard card;
    card.source = posix::CardFromDescriptor(fd).source;
    if (card.source == nullptr) {
        card.failure = DiskServiceFailure::Failed;
        card.reason = "The disk service gave something that is not a disk.";
    }
    return card;
}

bool IsCardDevice(const std::string& path) { return path.rfind("/dev/", 0) == 0; }

} // namespace tamberlin
