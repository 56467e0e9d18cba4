// A genome's way from the file chosen to the engine's report, marked on the browser's performance
// timeline (load:STEP) so that the benchmarks can tell the page's own steps from the engine's and
// from the report's way to the screen. Each file chosen clears the marks of the one before.

const STEPS = ['chosen', 'engine-asked', 'engine-answered', 'engine-report'];

export function markLoad(step) {
  if (step === STEPS[0]) for (const s of STEPS) performance.clearMarks(`load:${s}`);
  performance.mark(`load:${step}`);
}
