//! A global allocator that measures what one thread allocates while a piece
//! of code runs, so that the tests of a binary can measure while others run
//! beside them. A test binary installs it with
//! `#[global_allocator] static METER: alloc_meter::Meter = alloc_meter::Meter;`.

// Each test binary uses the part it needs.
#![allow(dead_code)]

use std::alloc::{GlobalAlloc, Layout, System};
use std::cell::Cell;

/// The system allocator, counting each thread's requests.
pub struct Meter;

#[derive(Clone, Copy)]
struct Counts {
    live: usize,
    peak: usize,
    largest: usize,
}

thread_local! {
    // Constant-initialised and without a destructor, so that reaching it
    // from inside the allocator allocates nothing.
    static COUNTS: Cell<Counts> = const {
        Cell::new(Counts {
            live: 0,
            peak: 0,
            largest: 0,
        })
    };
}

fn record(freed: usize, allocated: usize) {
    // A thread being torn down may no longer reach its counts; it is not
    // measuring anything then.
    let _ = COUNTS.try_with(|counts| {
        let mut now = counts.get();
        now.live = now.live.saturating_sub(freed) + allocated;
        now.peak = now.peak.max(now.live);
        now.largest = now.largest.max(allocated);
        counts.set(now);
    });
}

unsafe impl GlobalAlloc for Meter {
    unsafe fn alloc(&self, layout: Layout) -> *mut u8 {
        record(0, layout.size());
        System.alloc(layout)
    }

    unsafe fn alloc_zeroed(&self, layout: Layout) -> *mut u8 {
        record(0, layout.size());
        System.alloc_zeroed(layout)
    }

    unsafe fn dealloc(&self, ptr: *mut u8, layout: Layout) {
        record(layout.size(), 0);
        System.dealloc(ptr, layout)
    }

    unsafe fn realloc(&self, ptr: *mut u8, layout: Layout, new_size: usize) -> *mut u8 {
        record(layout.size(), new_size);
        System.realloc(ptr, layout, new_size)
    }
}

/// What the current thread allocated while `run` ran.
#[derive(Debug, Clone, Copy)]
pub struct Usage {
    /// The largest single request, in bytes.
    pub largest: usize,
    /// The most bytes held at once beyond what was held before, including
    /// what `run` returned.
    pub peak: usize,
}

/// Runs `run` and reports what it allocated on this thread.
pub fn measure<R>(run: impl FnOnce() -> R) -> (R, Usage) {
    let before = COUNTS.with(|counts| {
        let mut now = counts.get();
        now.peak = now.live;
        now.largest = 0;
        counts.set(now);
        now.live
    });
    let result = run();
    let after = COUNTS.with(Cell::get);
    let usage = Usage {
        largest: after.largest,
        peak: after.peak.saturating_sub(before),
    };
    (result, usage)
}
