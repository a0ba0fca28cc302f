/* Runs a program with its output discarded and prints the peak resident memory of that
 * process alone, in KiB, then exits with its status. A process started straight from a
 * large one (the benchmark) would count the pages its parent had before the exec: this
 * launcher is small, so what it reports is the program's own. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: peak_rss PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        int discard = open("/dev/null", O_WRONLY);
        if (discard >= 0) {
            dup2(discard, STDOUT_FILENO);
            dup2(discard, STDERR_FILENO);
        }
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) return 1;
    printf("%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
