// The test's page: window.velkorPage loads the file chosen in #genome into an engine and hands
// out its getters and frames (both strands' bytes, base64) for the test to compare.
import { createEngine, VelkorError } from 'velkor-wasm';

const status = document.getElementById('status');
const engine = await createEngine();

function base64(array) {
  const bytes = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
  let text = '';
  for (let k = 0; k < bytes.length; k += 0x8000) text += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
  return btoa(text);
}

window.velkorPage = {
  // The file chosen in the input, loaded: {report, getters} or {error, name}.
  async loadChosen() {
    const file = document.getElementById('genome').files[0];
    try {
      const report = await engine.init(file);
      status.textContent = `loaded ${file.name}`;
      return {
        report,
        getters: {
          genome_length: engine.genomeLength, points_per_frame: engine.pointsPerFrame,
          max_cells: engine.maxCells, core_radius: engine.coreRadius,
        },
      };
    } catch (error) {
      return { error: error.message, name: error.name, isVelkorError: error instanceof VelkorError };
    }
  },
  frame(start) {
    const { count, strand1, strand2 } = engine.frame(start);
    return { count, strand1: base64(strand1), strand2: base64(strand2) };
  },
};
status.textContent = 'ready';
