/*
 * Runs a private PulseAudio server as a child process and gives tests tone sources and client
 * programs tied to it. start() spawns the server with its socket in a temporary folder, waits
 * until it answers, and points PULSE_SERVER of this process at it; stop() undoes all three. The
 * client programs go through spawnWithOutput(), which sets the server address in their
 * environment, so they need a started server. m_folder doubles as the mark of a server that still
 * has something to clean up.
 */
#include "support/peers/PulseAudioServer.h"

#include "support/peers/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace {

constexpr const char* kMissing = "install pulseaudio pulseaudio-utils sox";

bool socketAccepts(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and one byte is held back, so the path stays terminated even when it
    // is cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return accepted;
}

// Builds the null-terminated pointer array posix_spawn() expects. The pointers lead into the
// strings of `words`, which must therefore outlive the array and stay unchanged while it is in
// use.
std::vector<char*> argvOf(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

PulseAudioServer::PulseAudioServer() = default;

PulseAudioServer::~PulseAudioServer() {
    stop();
}

bool PulseAudioServer::start() {
    for (const char* tool : {"/usr/bin/pulseaudio", "/usr/bin/pactl", "/usr/bin/parec", "/usr/bin/sox"}) {
        if (::access(tool, X_OK) != 0) {
            m_error = std::string(tool) + " is missing: " + kMissing;
            return false;
        }
    }
    char pattern[] = "/tmp/ostrivane-pulse-XXXXXX";
    if (!::mkdtemp(pattern)) {
        m_error = "cannot create a temporary folder";
        return false;
    }
    m_folder = pattern;
    std::filesystem::create_directories(m_folder + "/state");
    // The same socket path is given to module-native-protocol-unix below; the prefix is the
    // client's address syntax.
    m_address = "unix:" + m_folder + "/native";

    const std::string log = m_folder + "/server.log";
    // -n skips the default startup script, so the server has just the modules named by -L. The
    // idle time of -1 keeps it running while no client is connected.
    std::vector<std::string> words = {"/usr/bin/pulseaudio",
                                      "-n",
                                      "--daemonize=no",
                                      "--exit-idle-time=-1",
                                      "--use-pid-file=false",
                                      "--disallow-exit=false",
                                      "--log-target=stderr",
                                      "-L",
                                      "module-native-protocol-unix auth-anonymous=1 socket=" + m_folder +
                                          "/native",
                                      "-L",
                                      "module-null-sink sink_name=null",
                                      "-L",
                                      "module-sine-source source_name=sine frequency=440"};
    // A server run as root needs its folders named, or it looks for the system-wide ones.
    std::vector<std::string> environment = {"HOME=" + m_folder, "XDG_RUNTIME_DIR=" + m_folder,
                                            "PULSE_RUNTIME_PATH=" + m_folder,
                                            "PULSE_STATE_PATH=" + m_folder + "/state", "PATH=/usr/bin:/bin"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order matters: descriptor 1 is opened on the log first, then copied to 2. Both share one
    // file offset, so the two outputs do not overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv = argvOf(words);
    std::vector<char*> envp = argvOf(environment);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        m_error = std::string("cannot start pulseaudio: ") + kMissing;
        return false;
    }
    if (!waitUntilListening()) {
        stop(SIGKILL);
        return false;
    }
    ::setenv("PULSE_SERVER", m_address.c_str(), 1);
    return true;
}

// Polls for up to 15 s. An accepted connection alone is not enough: `pactl info` must also
// succeed, which shows that the server answers requests.
bool PulseAudioServer::waitUntilListening() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child is reaped here, so its number must not be signalled by a later stop().
            m_pid = -1;
            m_error = "pulseaudio ended at start, see " + m_folder + "/server.log";
            return false;
        }
        if (socketAccepts(m_folder + "/native") && pactl({"info"}).exitCode == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_error = "pulseaudio did not listen within 15 s";
    return false;
}

void PulseAudioServer::stop(int signal) {
    stopChildProcess(m_pid, signal);
    // Empty when no folder was made or an earlier stop() cleared it, which makes a repeated stop()
    // harmless.
    if (m_folder.empty())
        return;
    // Removed only while it still names this server; a value set since then by someone else stays.
    if (const char* current = ::getenv("PULSE_SERVER"); current && m_address == current)
        ::unsetenv("PULSE_SERVER");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    m_folder.clear();
}

// Builds a tone source from a chain: a sine plays into the sink "<name>-generator", and a remap
// source called `name` records that sink's monitor. Returns the module index of the remap source,
// or an empty string when a step fails; modules loaded before the failure are not unloaded here.
std::string PulseAudioServer::loadPacedTone(const std::string& name, const std::string& description,
                                           int frequency) const {
    // Gives the first line pactl prints, the new module's index: "25\n" becomes "25". An empty
    // string stands for failure, so the calls can be chained with empty().
    auto load = [this](const std::vector<std::string>& arguments) {
        std::vector<std::string> words = {"load-module"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const Result loaded = pactl(words);
        return loaded.exitCode == 0 ? loaded.output.substr(0, loaded.output.find('\n')) : std::string();
    };
    const std::string generator = name + "-generator";
    const std::string drain = name + "-drain";
    // A 20 ms loopback from the generator's monitor keeps its sink rendering in small blocks at all
    // times; otherwise the first record stream waits for the end of a block of up to 2 s.
    if (load({"module-null-sink", "sink_name=" + generator}).empty() ||
        load({"module-sine", "sink=" + generator, "frequency=" + std::to_string(frequency)}).empty() ||
        load({"module-null-sink", "sink_name=" + drain}).empty() ||
        load({"module-loopback", "source=" + generator + ".monitor", "sink=" + drain, "latency_msec=20",
              "source_dont_move=true", "sink_dont_move=true"})
            .empty())
        return {};
    const std::string source = load({"module-remap-source", "master=" + generator + ".monitor",
                                     "source_name=" + name,
                                     "source_properties='device.description=\"" + description + "\"'"});
    // With "null" as the default sink, playback that names no sink does not get mixed into the
    // generator's tone.
    if (source.empty() || pactl({"set-default-sink", "null"}).exitCode != 0)
        return {};
    // The sink turns to small blocks only once a block it began before the loopback came has ended
    // (up to 2 s): a probe recording waits for the first samples, after which a stream gets its
    // samples at once.
    const std::string probe = m_folder + "/" + name + ".probe";
    // Close-on-exec keeps this descriptor itself out of the recorder, which gets the file as its
    // standard output instead.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    pid_t recorder = spawnWithOutput("parec", {"--raw", "--latency-msec=20", "-d", name}, fd);
    ::close(fd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code ignored;
    // The recorder writes the file while this loop watches it grow to 4096 bytes, for 10 s at
    // most.
    while (std::filesystem::file_size(probe, ignored) < 4096 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Measured again because the loop also ends at the deadline.
    const bool flowing = std::filesystem::file_size(probe, ignored) >= 4096;
    // If the recorder never started, its pid is -1 and this does nothing.
    stopChildProcess(recorder, SIGTERM);
    std::filesystem::remove(probe, ignored);
    return flowing ? source : std::string();
}

// Starts /usr/bin/<program> with this process's environment, except that PULSE_SERVER names this
// server. Returns the pid, which the caller has to reap, or -1 when the spawn failed.
pid_t PulseAudioServer::spawnWithOutput(const std::string& program, const std::vector<std::string>& arguments,
                                        int outputFd) const {
    std::vector<std::string> words = {"/usr/bin/" + program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        // An inherited entry is left out rather than followed by a second one, since a lookup
        // usually finds the first. 13 is the length of "PULSE_SERVER=".
        if (std::strncmp(*entry, "PULSE_SERVER=", 13) != 0)
            environment.emplace_back(*entry);
    }
    environment.push_back("PULSE_SERVER=" + m_address);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A negative descriptor leaves the child with the output streams of this process. The copies
    // made by dup2 lose the close-on-exec flag, so they survive into the program.
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    }
    std::vector<char*> argv = argvOf(words);
    std::vector<char*> envp = argvOf(environment);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

pid_t PulseAudioServer::spawn(const std::string& program, const std::vector<std::string>& arguments) const {
    return spawnWithOutput(program, arguments, -1);
}

// Runs a program to its end and collects its standard output and error together. If the pipe or
// the spawn fails, the exit code stays at the default of Result.
PulseAudioServer::Result PulseAudioServer::run(const std::string& program,
                                               const std::vector<std::string>& arguments) const {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    // The parent's write end is closed right after this, or the read loop would never see the end
    // of the pipe.
    const pid_t pid = spawnWithOutput(program, arguments, fds[1]);
    ::close(fds[1]);
    Result result;
    char chunk[4096];
    ssize_t got = 0;
    // Reading comes before waitpid(): a child with more output than the pipe holds would block in
    // its write and never exit.
    while ((got = ::read(fds[0], chunk, sizeof(chunk))) > 0)
        result.output.append(chunk, size_t(got));
    ::close(fds[0]);
    if (pid <= 0)
        return result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit with 1 gives 1; a child ended by a signal has no exit status and gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
