#include "orlu/app/lib.hpp"

int main() {
    orlu::app::run();
}
