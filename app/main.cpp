#include "orlu/app/lib.hpp"

#include <framework/gtk.hpp>

int main() {
    orlu::app::run(framework::gtk::make_backend);
}
