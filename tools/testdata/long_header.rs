/// A cache keyed by a hash of its entries: generics too wide for one line.
pub struct EntryCache<'store, Key: Ord + Clone, Value: Default, const CAPACITY: usize, Hasher, Observer>
where
    Observer: core::fmt::Debug,
{
    entries: &'store [(Key, Value); CAPACITY],
    hasher: Hasher,
    #[kestrum(with_serde)]
    observer: Observer,
}
