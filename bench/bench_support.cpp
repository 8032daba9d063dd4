// The unit that compiles the client benchmarks' shared precompiled header.
