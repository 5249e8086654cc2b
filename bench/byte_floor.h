// The byte floor: jixgen's bytes for a whole run (the worked example at
// pace 100) in each drawing mode, against a greedy encoding of the same
// screens, checked cell for cell on a terminal model.
#pragma once

namespace byte_floor {

void print();

}  // namespace byte_floor
