// The reply files a run keeps for itself: a run that is killed leaves its
// journal, and the next start removes the files it names (only the
// cache's own) and the journal.

#include "runtime/net/cache_run_files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vorel {
namespace {

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* entry = readdir(d)) {
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RunOnlyFiles, AKilledRunsFilesGoAtTheNextStart) {
  test::TempDir dir;
  const std::string work = dir.path();
  const std::vector<std::string> kept = {work + "/http/127.0.0.1/a", work + "/https/example/b"};
  // A run that notes its files and ends without its teardown, as a killed
  // one does: its journal stays, unlocked.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* run = new RunOnlyFiles();  // never destroyed: the run is killed
    for (const std::string& path : kept) run->note(work, path);
    run->note(work, work + "/other/c");  // outside the cache's folders: not noted
    run->note(work, work + "/http/../escape");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(namesIn(RunOnlyFiles::journalFolder(work)).size(), 1u) << "the killed run's journal";

  RunOnlyFiles next;
  std::vector<std::string> removed;
  next.sweepEndedRuns(work, [&](const std::string& path) { removed.push_back(path); });
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, kept);
  EXPECT_TRUE(namesIn(RunOnlyFiles::journalFolder(work)).empty()) << "the journal goes with its files";
}

}  // namespace
}  // namespace vorel
