/* The launcher times one run and reports the peak resident size of that program alone. (A
 * child spawned straight from Python would report the interpreter's size as its peak, since
 * the peak survives exec; GNU time costs several milliseconds per run, which is a fair part of
 * a run of cat.) It pins itself to the CPUs asked for, which the child inherits, and spawns
 * with posix_spawn, which shares the launcher's small address space until the exec. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

/* bench-spawn RESULT OUTPUT CPUS PROGRAM [ARG...]: runs PROGRAM on the CPUS (a list such as
 * 0-3,6, or "all" for no change) with standard output on OUTPUT and writes
 * "wall_seconds peak_kib exit_code" to RESULT. */
int main(int argc, char** argv) {
    posix_spawn_file_actions_t actions;
    struct timespec t0, t1;
    struct rusage usage;
    int status;
    pid_t pid;
    FILE* result;
    if (argc < 5) return 2;
    if (strcmp(argv[3], "all") != 0) {
        cpu_set_t set;
        char* p = argv[3];
        CPU_ZERO(&set);
        while (*p) {
            long a = strtol(p, &p, 10), b = a;
            if (*p == '-') b = strtol(p + 1, &p, 10);
            for (; a <= b; ++a)
                CPU_SET((int)a, &set);
            if (*p == ',')
                ++p;
            else if (*p)
                return 2;
        }
        if (sched_setaffinity(0, sizeof set, &set) != 0) return 2;
    }
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    clock_gettime(CLOCK_MONOTONIC, &t0);
    if (posix_spawn(&pid, argv[4], &actions, NULL, argv + 4, environ) != 0) return 2;
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    result = fopen(argv[1], "w");
    if (result == NULL) return 2;
    fprintf(result, "%.6f %ld %d\n",
            (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9,
            usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return fclose(result) == 0 ? 0 : 2;
}
