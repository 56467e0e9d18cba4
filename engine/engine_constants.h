// Private to the engine: the numbers its figures and frames are made of. Each is the double
// nearest the decimal written here; the results depend on every bit of them.
#ifndef VELKOR_ENGINE_CONSTANTS_H
#define VELKOR_ENGINE_CONSTANTS_H

// The golden ratio.
constexpr double kPhi = 1.618033988749895;

// 1/phi cut after sixteen digits: one ulp below phi - 1.0, which is 0.6180339887498949 in double
// arithmetic. It is the strand separation's factor, the exponent of the frame radius and that
// radius's floor. These exact bits make the engine's figures and vertices: written as
// kPhi - 1.0 it would move the strand separation and every vertex radius in their last bits.
constexpr double kInversePhiTruncated = 0.6180339887498948;

// The golden angle, 2 pi / phi^2, in radians.
constexpr double kGoldenAngle = 2.399963229728653;

#endif  // VELKOR_ENGINE_CONSTANTS_H
