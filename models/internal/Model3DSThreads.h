// How many threads Model_3DS reads a file's mesh objects on: an internal
// setting for the tests, which compare threaded with one-thread reading on
// any machine (a one-processor machine included), and for the benchmark,
// which measures both. Every setting gives the same model and the same
// messages.
#ifndef KELTA_MODEL3DS_THREADS_H
#define KELTA_MODEL3DS_THREADS_H

namespace kelta {

// 0 (the default): one thread per processor, at most one per object, for
// files with at least 256 KiB of object data; smaller files on the calling
// thread alone. 1: always the calling thread alone. n >= 2: n threads, at
// most one per object, whatever the file's size and the processors.
void SetObjectReadingThreads(unsigned threads);

// How many threads the latest read of a file's objects ran on, the calling
// thread included (in this process; 0 before any read).
unsigned LastObjectReadingThreads();

}  // namespace kelta

#endif
