-- Sub-queries: scalar, IN and EXISTS, each run once per node, with the
-- outer query's parameters; sub-queries in FROM; their errors.
-- args: --marks --header --load dbf={dir}dbf.dbf --load par={dir}par.dbf --param p=101 --param g=g1
-- exit: 1
select shif, ob_pvalue from dbf where ob_pvalue < (select max(val) from par) + 4;
select shif, pgroup from dbf where shif in (select shif from par where type = 'B');
select shif, pgroup from dbf where shif not in (select shif from par where type = 'B');
select shif, pgroup from dbf where ob_pvalue in (select val + 4 from par);
select count(*) n from dbf where exists (select shif from par where val > 3);
select count(*) n from dbf where not exists (select shif from par where val > 9);
select pgroup from dbf where shif = :p and pgroup = (select distinct pgroup from dbf where pgroup = :g and shif = :p);
select s, n from (select shif s, count(*) n from dbf group by shif) x where n > 1;
select shif from dbf where ob_pvalue = (select val from par);
select shif from dbf where ob_pvalue = (select val from par where val > 9);
select shif from dbf where shif in (select nothing from par);
select shif from (select shif from dbf)
