#include <gtest/gtest.h>

#include "apoio/copias.hpp"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // What GoogleTest left: the arguments a parent gave to a copy of its own.
    apoio::detalhe::guardar_argumentos(std::vector<std::string>(argv + 1, argv + argc));
    return RUN_ALL_TESTS();
}
