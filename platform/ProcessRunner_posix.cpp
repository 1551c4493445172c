#include "platform/ProcessRunner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {
namespace {

// The program being waited for; the signal handler passes signals on to it.
volatile sig_atomic_t g_Child = 0;

constexpr int kPassedOn[] = {SIGTERM, SIGHUP, SIGINT};

// A launcher or a desktop session stops a game by signalling the wrapper (or its whole process
// group). The program gets the signal too, so it can end as it chooses and this process ends
// with its status. What the terminal sends (the interrupt key, a hang-up) already reaches the
// whole foreground group, the program included: that is not sent twice.
void PassOn(int signal, siginfo_t* info, void*) {
    if (info != nullptr && info->si_code == SI_KERNEL)
        return;
    const pid_t child = static_cast<pid_t>(g_Child);
    if (child > 0)
        ::kill(child, signal);
}

// While the program runs: quit is ignored as system() does, termination, hang-up and interrupt
// are passed on. Everything is put back afterwards.
class SignalsWhileWaiting {
public:
    SignalsWhileWaiting() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGQUIT, &ignore, &m_Quit);
        struct sigaction pass {};
        pass.sa_sigaction = PassOn;
        pass.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&pass.sa_mask);
        for (std::size_t i = 0; i < std::size(kPassedOn); ++i)
            ::sigaction(kPassedOn[i], &pass, &m_Previous[i]);
    }
    ~SignalsWhileWaiting() {
        g_Child = 0;
        for (std::size_t i = 0; i < std::size(kPassedOn); ++i)
            ::sigaction(kPassedOn[i], &m_Previous[i], nullptr);
        ::sigaction(SIGQUIT, &m_Quit, nullptr);
    }
    SignalsWhileWaiting(const SignalsWhileWaiting&) = delete;
    SignalsWhileWaiting& operator=(const SignalsWhileWaiting&) = delete;

private:
    struct sigaction m_Quit {};
    struct sigaction m_Previous[std::size(kPassedOn)] {};
};

// Holds the passed-on signals back while the program's id is not yet (or no longer) known;
// one that came meanwhile is handled when they are let through again.
class BlockPassedOn {
public:
    BlockPassedOn() {
        sigset_t block;
        sigemptyset(&block);
        for (int signal : kPassedOn)
            sigaddset(&block, signal);
        ::sigprocmask(SIG_BLOCK, &block, &m_Previous);
    }
    ~BlockPassedOn() { ::sigprocmask(SIG_SETMASK, &m_Previous, nullptr); }
    BlockPassedOn(const BlockPassedOn&) = delete;
    BlockPassedOn& operator=(const BlockPassedOn&) = delete;

private:
    sigset_t m_Previous;
};

int Spawn(pid_t& pid, const char* file, const std::vector<char*>& argv, const std::string& workingDirectory) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    // The program starts with the usual handling of every signal this process handles meanwhile,
    // and with no signal blocked.
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP})
        sigaddset(&defaults, signal);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int error = posix_spawnp(&pid, file, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file a PATH search finds for `name`, as execvp finds it; `name` itself when it names a
// folder.
std::string Resolve(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return name;
    const char* variable = std::getenv("PATH");
    const std::string path = variable != nullptr ? variable : "/bin:/usr/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(':', start);
        std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        if (end == std::string::npos)
            return name;
        start = end + 1;
    }
}

} // namespace

ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::string& workingDirectory) {
    ProgramRun run;
    if (arguments.empty()) {
        run.error = "no program given";
        return run;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SignalsWhileWaiting handling;
    pid_t pid = 0;
    {
        BlockPassedOn block;
        int error = Spawn(pid, argv[0], argv, workingDirectory);
        if (error == ENOEXEC) {
            // A script without "#!": the shell runs it, as execvp and every shell do.
            std::string script = Resolve(arguments.front());
            std::string shell = "/bin/sh";
            argv.insert(argv.begin(), shell.data());
            argv[1] = script.data();
            error = Spawn(pid, argv[0], argv, workingDirectory);
        }
        if (error != 0) {
            run.error = std::strerror(error);
            return run;
        }
        g_Child = pid;
    }
    run.started = true;

    // Wait without reaping first, so no signal is passed on to an id that is free again.
    siginfo_t ended {};
    while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    int status = 0;
    {
        BlockPassedOn block;
        g_Child = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                run.exitStatus = 1;
                run.error = std::strerror(errno);
                return run;
            }
        }
    }
    if (WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.endedBySignal = true;
        run.signal = WTERMSIG(status);
        run.exitStatus = 128 + run.signal;
    }
    return run;
}

} // namespace platform
