// Builds a set of precompiled headers that other targets reuse.
