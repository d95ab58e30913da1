// Starts a program and prints how long it took until its first window was mapped (shown),
// in ms, and its resident memory (VmRSS, KiB) one second later; then ends it. peers.sh
// runs it on an X server of its own per program, so the first top-level window mapped
// there is the program's. It listens for the map itself: `xdotool search --sync` looks
// only every half second, too coarse for a start-up that takes a few hundred ms.
// Usage: map_timer TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]   (the program's output goes to stderr)
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static long residentKiB(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* status = fopen(path, "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, status))
        if (sscanf(line, "VmRSS: %ld", &kib) == 1) break;
    fclose(status);
    return kib;
}

// Asks the program to end, then makes it.
static void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, NULL, WNOHANG) == pid) return;
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const double timeoutMs = atof(argv[1]) * 1e3;
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "map_timer: cannot open the display\n");
        return 1;
    }
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    // Listening before the program starts, so no map can be missed.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        dup2(2, 1);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double shownMs = -1;
    while (shownMs < 0) {
        while (shownMs < 0 && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // Menus and tooltips bypass the window manager; a window does not.
            if (event.type == MapNotify && !event.xmap.override_redirect) shownMs = nowMs() - start;
        }
        if (shownMs >= 0) break;
        if (waitpid(pid, NULL, WNOHANG) == pid) {
            fprintf(stderr, "map_timer: %s ended without showing a window\n", argv[2]);
            return 1;
        }
        if (nowMs() - start > timeoutMs) {
            fprintf(stderr, "map_timer: %s showed no window within %s s\n", argv[2], argv[1]);
            stop(pid);
            return 1;
        }
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 50);
    }
    sleep(1);
    const long kib = residentKiB(pid);
    stop(pid);
    printf("%.0f %ld\n", shownMs, kib);
    return kib < 0 ? 1 : 0;
}
