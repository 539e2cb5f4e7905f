// Watches the X screen for the local error page: polls the root window through
// shared memory every few milliseconds and prints the CLOCK_MONOTONIC time
// (nanoseconds) of the first frame that shows enough pixels of the page's
// primary button colour (#0b5cad; every third pixel of every third row is
// looked at). Exits 1 after the time limit.
//
//   screen_watch <time limit in ms> [<rrggbb> [<least samples>]]   (uses $DISPLAY)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

long long now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool near(unsigned long value, unsigned long target) {
  return value + 24 >= target && value <= target + 24;
}

}  // namespace

int main(int argc, char** argv) {
  const long long limit = (argc > 1 ? std::atoll(argv[1]) : 20000) * 1000000LL;
  const unsigned long colour = argc > 2 ? std::strtoul(argv[2], nullptr, 16) : 0x0b5cad;
  const int least = argc > 3 ? std::atoi(argv[3]) : 150;
  const unsigned long red = (colour >> 16) & 0xff, green = (colour >> 8) & 0xff,
                      blue = colour & 0xff;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  XShmSegmentInfo shm{};
  XImage* image =
      XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                      ZPixmap, nullptr, &shm, width, height);
  if (image == nullptr) return 2;
  shm.shmid = shmget(IPC_PRIVATE, image->bytes_per_line * image->height, IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = False;
  XShmAttach(display, &shm);
  shmctl(shm.shmid, IPC_RMID, nullptr);  // gone once both ends detach
  std::printf("ready %lld\n", now_ns());
  std::fflush(stdout);

  const long long start = now_ns();
  while (now_ns() - start < limit) {
    XShmGetImage(display, root, image, 0, 0, AllPlanes);
    long long seen = now_ns();
    int hits = 0;
    for (int y = 0; y < height; y += 3)
      for (int x = 0; x < width; x += 3) {
        unsigned long pixel = XGetPixel(image, x, y);
        if (near((pixel >> 16) & 0xff, red) && near((pixel >> 8) & 0xff, green) &&
            near(pixel & 0xff, blue))
          ++hits;
      }
    if (hits >= least) {
      std::printf("seen %lld %d\n", seen, hits);
      return 0;
    }
    usleep(4000);
  }
  std::printf("timeout\n");
  return 1;
}
