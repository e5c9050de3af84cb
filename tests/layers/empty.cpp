// Compiled with one header included ahead of it, to see whether that header is visible.
