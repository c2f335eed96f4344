#include <cstdio>
int main() { std::puts("chiefdom: the game front end is not built yet"); return 0; }
