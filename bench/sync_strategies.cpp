// How best to make many small new files durable before each is renamed into place, on
// the disk at hand: one fsync after another, fsyncs from several threads at once, or
// syncfs over groups. Each strategy writes N files of 10,000 bytes under FOLDER, makes
// them durable, renames each over its final name, and prints the time taken.
//
//   tessaly-sync-strategies FOLDER [N]
//   taskset -c 0,1 tessaly-sync-strategies FOLDER [N]     (a 2-core machine)

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kContent(10000, 'x');

std::string FinalName(const std::string& folder, int i) {
  return folder + "/f" + std::to_string(i);
}
std::string TemporaryName(const std::string& folder, int i) {
  return FinalName(folder, i) + ".tmp";
}

// A new temporary file with the content written, still open; -1 on failure.
int WriteTemporary(const std::string& folder, int i) {
  const int fd =
      ::open(TemporaryName(folder, i).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0 &&
      ::write(fd, kContent.data(), kContent.size()) != static_cast<ssize_t>(kContent.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void Rename(const std::string& folder, int i) {
  ::rename(TemporaryName(folder, i).c_str(), FinalName(folder, i).c_str());
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) ::fsync(fd);
  if (fd >= 0) ::close(fd);
}

void RemoveAll(const std::string& folder, int n) {
  for (int i = 0; i < n; ++i) {
    ::unlink(FinalName(folder, i).c_str());
    ::unlink(TemporaryName(folder, i).c_str());
  }
  SyncFolder(folder);
}

// Each file written and fsynced on one of `threads` threads; renamed in order afterwards.
void ParallelFsyncs(const std::string& folder, int n, int threads) {
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i; (i = next++) < n;) {
        const int fd = WriteTemporary(folder, i);
        if (fd >= 0) ::fsync(fd);
        if (fd >= 0) ::close(fd);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int i = 0; i < n; ++i) Rename(folder, i);
}

// Every file written and closed, then one syncfs per group of `group` before its renames.
void SyncfsGroups(const std::string& folder, int n, int group) {
  for (int i = 0; i < n; ++i) {
    const int fd = WriteTemporary(folder, i);
    if (fd >= 0) ::close(fd);
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < n; i += group) {
    if (fd >= 0) ::syncfs(fd);
    for (int j = i; j < i + group && j < n; ++j) Rename(folder, j);
  }
  if (fd >= 0) ::close(fd);
}

void Time(const std::string& name, const std::string& folder, int n,
          const std::function<void()>& strategy) {
  RemoveAll(folder, n);
  ::sync();
  const auto start = std::chrono::steady_clock::now();
  strategy();
  SyncFolder(folder);
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  std::printf("%-34s %8.3f s\n", name.c_str(), taken.count());
  RemoveAll(folder, n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tessaly-sync-strategies FOLDER [N]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int n = argc > 2 ? std::atoi(argv[2]) : 200;
  for (const int threads : {1, 2, 4, 8, 16, 32})
    Time("fsync each, " + std::to_string(threads) + " threads", folder, n,
         [&] { ParallelFsyncs(folder, n, threads); });
  for (const int group : {16, 32, 64, n})
    Time("syncfs per group of " + std::to_string(group), folder, n,
         [&] { SyncfsGroups(folder, n, group); });
  return 0;
}
