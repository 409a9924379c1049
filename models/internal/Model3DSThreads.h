// The switch between reading a 3DS file's mesh objects on several threads
// and reading them on the caller's thread alone. Both give the same model
// and the same messages; the tests compare them, and the benchmark measures
// both. Nothing else turns it off.
#ifndef KELTA_MODEL3DS_THREADS_H
#define KELTA_MODEL3DS_THREADS_H

namespace kelta {

// On (the default): Model_3DS reads the objects of a large file on up to
// one thread per processor. Off: always on the calling thread.
void SetThreadedObjectReading(bool on);

}  // namespace kelta

#endif
