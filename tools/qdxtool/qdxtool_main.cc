// Placeholder until the database builder lands.
#include <cstdio>
int main() { std::fputs("qdxtool: not built yet\n", stderr); return 2; }
