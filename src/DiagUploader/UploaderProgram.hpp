#pragma once
// The uploader program (orlen-diag-upload JOURNAL ID): performs the upload
// "ID.task" of the journal folder JOURNAL in a process of its own, so that it
// finishes when the application has ended.
//
// It holds the task file exclusively for its whole run (and, when it runs
// from a private copy, its own program file shared, which claims the copy's
// folder), records its pid and start time in the task, posts the body file
// streamed with exactly the task's headers (no redirect followed, no cookies,
// no cache), keeps at most 4096 bytes of the reply, retries a connection that
// cannot be made with a growing wait (at most the task's cap) until the
// task's resource time-out, writes "ID.done" and exits. SIGTERM ends the
// upload with the error "cancelled". A private copy removes its folder as it
// exits.
#include <string>
#include <vector>

namespace orlen {

struct UploaderProgram {
    // The private copies' folder names begin with this.
    static constexpr const char* folderPrefix = "orlen-diag-upload.";
    static constexpr const char* programName = "orlen-diag-upload";

    // 0 when a ".done" was written; 64 for a wrong command line; 1 when the
    // task could not be read or the completion could not be written.
    static int run(const std::vector<std::string>& args);
};

}  // namespace orlen
