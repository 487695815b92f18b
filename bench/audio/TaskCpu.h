#pragma once

// CPU time of processes and threads from the scheduler's own count (/proc/<pid>/task/<tid>/schedstat,
// nanoseconds), the same measure for this process and for a child: /proc/<pid>/stat's user and
// system times are whole clock ticks, each rounded down, which for a child using a few tenths of a
// second a minute is off by up to 7 %.

#include <sched.h>
#include <sys/types.h>

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

struct TaskCpu {
    std::string tid;
    std::string name;
    double seconds = 0;
};

// Every thread of `pid` that is still running, with its name and CPU seconds.
inline std::vector<TaskCpu> taskCpu(pid_t pid) {
    std::vector<TaskCpu> tasks;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return tasks;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        TaskCpu task;
        task.tid = entry->d_name;
        std::ifstream(folder + "/" + task.tid + "/comm") >> task.name;
        double nanoseconds = -1;
        std::ifstream(folder + "/" + task.tid + "/schedstat") >> nanoseconds;
        if (nanoseconds < 0)
            continue;
        task.seconds = nanoseconds / 1e9;
        tasks.push_back(task);
    }
    closedir(dir);
    return tasks;
}

// The CPU seconds of all running threads of `pid`; -1 when it is gone.
inline double processCpu(pid_t pid) {
    const std::vector<TaskCpu> tasks = taskCpu(pid);
    if (tasks.empty())
        return -1;
    double seconds = 0;
    for (const TaskCpu& task : tasks)
        seconds += task.seconds;
    return seconds;
}

// The CPU seconds of the thread of `pid` named `name` (the first one found); -1 when there is none.
inline double namedThreadCpu(pid_t pid, const std::string& name) {
    for (const TaskCpu& task : taskCpu(pid)) {
        if (task.name == name)
            return task.seconds;
    }
    return -1;
}

// The processors this process may run on, in order.
inline std::vector<int> allowedCpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    }
    return cpus;
}

// Keeps every thread of `pid` that exists now (and those they start later) on processor `cpu`.
inline bool pinTasks(pid_t pid, int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    bool pinned = false;
    for (const TaskCpu& task : taskCpu(pid))
        pinned = sched_setaffinity(pid_t(std::stol(task.tid)), sizeof set, &set) == 0 || pinned;
    return pinned;
}
