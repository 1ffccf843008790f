// The smallest C++ program: what any process of this toolchain costs in
// memory before it does anything.
int main() { return 0; }
