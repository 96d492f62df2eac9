// Placeholder until this program is written; exits with an error so nothing mistakes it for done.
#include <cstdio>
int main() { std::fputs("not built yet\n", stderr); return 1; }
