#pragma once

#include <cstddef>
#include <thread>

namespace quorvel {

// Grows the main thread's heap once by about `bytes` and asks the kernel to back that stretch
// with huge pages, so a large load that follows (every saved host at start-up) faults its
// memory in a few 2 MiB steps instead of one 4 KiB page at a time, which is costly on virtual
// machines. While the object lives the heap keeps that much room free at its top; afterwards
// the C library's usual padding applies again. Does nothing where the heap or the kernel
// will not take part. Half the stretch is faulted in ahead of use by a thread of its own,
// ended with the object: on virtual machines the first touch of a page is the costly part.
class HugePageHeap {
  public:
    explicit HugePageHeap(std::size_t bytes);
    ~HugePageHeap();
    HugePageHeap(const HugePageHeap&) = delete;
    HugePageHeap& operator=(const HugePageHeap&) = delete;

  private:
    bool padded_ = false;
    std::jthread prefault_;
};

}  // namespace quorvel
