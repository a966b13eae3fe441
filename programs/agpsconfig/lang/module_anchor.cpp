// A language module carries only resources; the build gives it this one source to link.
