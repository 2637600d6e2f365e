// Included by first.h.
