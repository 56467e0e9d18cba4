#!/usr/bin/env bash
# Real genomes from Debian's example packages, for the tests that want genomes no one here wrote:
#
#   fetch_example_genomes.sh DEST
#
# Downloads ragout-examples and sibelia-examples with apt-get download and unpacks them with
# dpkg -x (never installs them), then puts each file in DEST/genomes as NAME.fasta.gz: one genome
# each, except staphylococcus_four, four S. aureus genomes in one file.
# Done once: a DEST that holds every genome is left as it is. Where the packages cannot be had it
# prints "skipped: cannot download ..." and exits 77, which ctest reports as skipped.
set -uo pipefail
dest=${1:?usage: fetch_example_genomes.sh DEST}
packages=(ragout-examples sibelia-examples)

# Unpacked path (under usr/share/doc) and the name the tests know each genome by.
genomes=(
  ragout/examples/E.Coli/references/MG1655-K12.fasta.gz      ecoli_mg1655
  ragout/examples/E.Coli/references/DH1.fasta.gz             ecoli_dh1
  ragout/examples/V.Cholerae/references/O395.fasta.gz        vcholerae_o395
  ragout/examples/V.Cholerae/references/H1.fasta.gz          vcholerae_h1
  ragout/examples/V.Cholerae/references/O1_Inaba.fasta.gz    vcholerae_o1_inaba
  ragout/examples/V.Cholerae/references/O1_biovar.fasta.gz   vcholerae_o1_biovar
  ragout/examples/S.Aureus/references/COL.fasta.gz           saureus_col
  ragout/examples/H.Pylori/references/G27.fasta.gz           hpylori_g27
  sibelia/examples/Sibelia/Staphylococcus_aureus/Staphylococcus.fasta.gz  staphylococcus_four
)

complete() {
  local i
  for ((i = 1; i < ${#genomes[@]}; i += 2)); do
    [ -s "$dest/genomes/${genomes[i]}.fasta.gz" ] || return 1
  done
}
complete && exit 0

mkdir -p "$dest/debs" "$dest/unpacked" "$dest/genomes"
dest=$(cd "$dest" && pwd)  # a relative DEST would not hold once in debs/
cd "$dest/debs" || exit 1
download() { apt-get download -o DPkg::Lock::Timeout=300 "${packages[@]}" >/dev/null 2>&1; }
if ! download; then
  # The package lists may be missing or old; refreshing them takes root and the archive.
  if [ "$(id -u)" -ne 0 ] || ! apt-get update -qq -o DPkg::Lock::Timeout=300 >/dev/null 2>&1 || ! download; then
    echo "skipped: cannot download ${packages[*]} (apt-get download needs Debian's archive)"
    exit 77
  fi
fi
for deb in ./*.deb; do
  dpkg -x "$deb" "$dest/unpacked" || { echo "dpkg -x $deb failed"; exit 1; }
done
for ((i = 0; i < ${#genomes[@]}; i += 2)); do
  from=$dest/unpacked/usr/share/doc/${genomes[i]}
  [ -s "$from" ] || { echo "the example packages no longer hold ${genomes[i]}"; exit 1; }
  cp "$from" "$dest/genomes/${genomes[i + 1]}.fasta.gz.part" &&
    mv "$dest/genomes/${genomes[i + 1]}.fasta.gz.part" "$dest/genomes/${genomes[i + 1]}.fasta.gz"
done
rm -rf "$dest/debs" "$dest/unpacked"
complete
