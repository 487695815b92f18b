#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A private PulseAudio server for one test: its own runtime and state folders in a fresh temporary
// folder, no autospawn, no idle exit, a null sink "null" as the default sink and a 440 Hz sine source
// "sine". start() also points PULSE_SERVER of this process at it, so libpulse, pactl, parec and paplay
// started by the test reach this server and no other. Stopped (and its folder removed) by stop() or the
// destructor.
class PulseAudioServer {
public:
    struct Result {
        int exitCode = -1;
        std::string output; // standard output and standard error together
    };

    PulseAudioServer();
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    // False, with the reason in error(), when the tools are missing or the server does not come up
    // within 15 s.
    bool start();
    // Stops the server with `signal` (SIGTERM, or SIGKILL to let it die as a crash would).
    void stop(int signal = 15);
    bool isRunning() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // "unix:<folder>/native".
    const std::string& address() const { return m_address; }
    const std::string& folder() const { return m_folder; }
    const std::string& error() const { return m_error; }

    // Runs a pulseaudio-utils or sox program (by name, found in /usr/bin) against this server and waits
    // for it.
    Result run(const std::string& program, const std::vector<std::string>& arguments) const;
    Result pactl(const std::vector<std::string>& arguments) const { return run("pactl", arguments); }

    // Adds a source `name` (described as `description`) that carries a sine of `frequency` Hz at the
    // pace a live input keeps, from the first record stream on: module-sine plays into a null sink
    // of its own, kept rendering in small blocks by a loopback, whose monitor is remapped into an
    // ordinary source, so record streams get the fragments they ask for. (The built-in "sine"
    // source hands its samples in 2 s blocks, whatever latency a stream asks.) The default sink
    // stays "null". Returns once a probe recording got samples from it (at most 10 s). Answers the
    // module whose unload removes the source (its sinks, generator and loopback stay), or an empty
    // text when a load fails or no samples come.
    std::string loadPacedTone(const std::string& name, const std::string& description, int frequency) const;

    // Starts a program against this server without waiting; stop it with stopChildProcess.
    pid_t spawn(const std::string& program, const std::vector<std::string>& arguments) const;

private:
    bool waitUntilListening();
    pid_t spawnWithOutput(const std::string& program, const std::vector<std::string>& arguments,
                          int outputFd) const;

    std::string m_folder;
    std::string m_address;
    std::string m_error;
    pid_t m_pid = -1;
};
