#include <cstdio>

int main() {
    std::fputs("tabrix: launch is not built yet\n", stderr);
    return 1;
}
