//! The data sets under criterion: `<set>/<operation>/<library>` for every
//! case of the table. `cargo bench -- --test` runs each once.

use criterion::{criterion_group, criterion_main, Criterion};

use kestrum_datasets::DataSets;

fn datasets(c: &mut Criterion) {
    let sets = DataSets::generate();
    for mut bench in sets.benches() {
        for (lib, size) in &bench.sizes {
            println!("{}/size/{}: {} bytes", bench.name, lib, size);
        }
        let mut group = c.benchmark_group(bench.name);
        for case in &mut bench.cases {
            group.bench_function(case.name(), |b| b.iter(|| case.run()));
        }
        group.finish();
    }
}

criterion_group! {
    name = benches;
    config = Criterion::default()
        .warm_up_time(std::time::Duration::from_secs(1))
        .measurement_time(std::time::Duration::from_secs(3));
    targets = datasets
}
criterion_main!(benches);
