#include "shell/app.h"

int main(int argc, char** argv) {
    return kelvane::shell::Run(argc, argv);
}
