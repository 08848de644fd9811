#include "host_app/run.hpp"

int main(int argc, char** argv) {
  return host_app::run({std::vector<std::string>(argv, argv + argc), {}, {}});
}
